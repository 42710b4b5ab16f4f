// Container language tags (ISO 639-2 such as "eng", "fre"/"fra", or two-letter and BCP 47 tags
// such as "en-US") as the language codes the library names: "en", "fr", "zh" ...
#pragma once
#include <string>

namespace tool {

// The code for a container's tag, "" for none: an empty tag, "und" (undetermined) and the
// other codes that name no language ("mul", "mis", "zxx"), and a tag with anything but ASCII
// letters, digits, '-' and '_'. A tag the table does not know is
// kept as it is, in lower case, and the library shows it as it is.
std::string language_from_tag(const std::string &tag);

}  // namespace tool
