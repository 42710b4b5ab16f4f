// The encoding guess on texts too short for the language detector: letter lists, names,
// one-word cues and one-line files of a few words, each written with iconv in a single-byte
// code page of the windows-125x, ISO-8859 and windows-874 families and read without a hint.
// These are where a wrong reading looks as good as the right one to the detector: Cyrillic
// pairs read as Latin ones, Russian words as Greek letters, Estonian as Hungarian.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using namespace tooltest;

struct ShortText {
    const char *kind;      // what the file holds: pairs, names, words, line
    const char *language;  // for the test's name only
    const char *encoding;  // the iconv name it is written in
    std::vector<std::string> cues;  // one cue each, all showing together
};

const std::vector<ShortText> &short_texts() {
    static const std::vector<ShortText> all = {
        // Letter lists: capital and small letter side by side, as alphabet or font test files have them.
        {"pairs", "pl", "WINDOWS-1250", {"Ąą Ćć Ęę Łł"}},
        {"pairs", "pl", "ISO-8859-2", {"Ąą Ćć Ęę Łł Ńń Óó Śś Źź Żż"}},
        {"pairs", "cs", "WINDOWS-1250", {"Čč Ďď Ěě Ňň Řř Šš Ťť Ůů Žž"}},
        {"pairs", "ru", "WINDOWS-1251", {"Жж Зз Кк"}},
        {"pairs", "ru", "WINDOWS-1251", {"Жж Зз Кк Лл Ыы"}},
        {"pairs", "ru", "WINDOWS-1251", {"Жж Зз Кк Лл Ыы Чч Юю Яя"}},  // as windows-1252: "Ææ Çç Êê Ëë Ûû ×÷ Þþ ßÿ"
        {"pairs", "ru", "ISO-8859-5", {"Жж Зз Кк Лл Ыы"}},
        {"pairs", "fr", "WINDOWS-1252", {"Àà Ââ Çç Éé Èè Êê Ëë Îî Ôô Ùù Ûû"}},
        {"pairs", "de", "WINDOWS-1252", {"Ää Öö Üü ß"}},
        {"pairs", "is", "ISO-8859-1", {"Áá Ðð Éé Íí Óó Úú Ýý Þþ Ææ Öö"}},
        // Not "Αα Ββ Γγ Δδ" alone: windows-1251 reads those bytes as "Бб Вв Гг Дд", as good a
        // letter list; the accented vowels tell.
        {"pairs", "el", "WINDOWS-1253", {"Αα Ββ Γγ Δδ Εε Άά Έέ Ίί"}},
        {"pairs", "tr", "WINDOWS-1254", {"Çç Ğğ İı Öö Şş Üü"}},
        {"pairs", "lt", "WINDOWS-1257", {"Ąą Čč Ęę Ėė Įį Šš Ųų Ūū Žž"}},
        {"pairs", "lv", "ISO-8859-13", {"Āā Čč Ēē Ģģ Īī Ķķ Ļļ Ņņ Šš Ūū Žž"}},
        {"pairs", "et", "ISO-8859-15", {"Ää Õõ Öö Üü Šš Žž"}},
        // Names: a cast list.
        {"names", "pl", "WINDOWS-1250", {"Łukasz", "Małgorzata Wąsik", "Grzegorz Brzęczyszczykiewicz"}},
        {"names", "cs", "ISO-8859-2", {"Jiří Dvořák", "Božena Němcová"}},
        {"names", "ru", "WINDOWS-1251", {"Иван Петров", "Мария Иванова"}},
        {"names", "bg", "ISO-8859-5", {"Георги Димитров"}},
        {"names", "de", "WINDOWS-1252", {"Jürgen Müller", "Søren Ødegård", "François Ménard"}},
        {"names", "tr", "ISO-8859-9", {"Ayşe Yılmaz", "Çağrı Öztürk"}},
        {"names", "he", "WINDOWS-1255", {"דוד כהן", "שרה לוי"}},
        {"names", "el", "ISO-8859-7", {"Γιώργος Παπαδόπουλος"}},
        {"names", "lv", "WINDOWS-1257", {"Jānis Bērziņš"}},
        // One word a cue.
        {"words", "ru", "WINDOWS-1251", {"Привет", "Спасибо", "Пока"}},
        {"words", "ru", "WINDOWS-1251", {"Да"}},  // not Slovak "Äŕ", a word of accents alone
        {"words", "uk", "WINDOWS-1251", {"Дякую", "Їжак"}},
        {"words", "cs", "WINDOWS-1250", {"Děkuji", "Příště"}},
        {"words", "fr", "WINDOWS-1252", {"Déjà", "Où?", "Ça"}},
        {"words", "el", "WINDOWS-1253", {"Ευχαριστώ"}},
        {"words", "he", "WINDOWS-1255", {"שלום", "תודה"}},
        {"words", "ar", "WINDOWS-1256", {"شكرا", "مرحبا"}},
        {"words", "th", "WINDOWS-874", {"สวัสดี", "ขอบคุณ"}},
        {"words", "et", "ISO-8859-15", {"võti"}},
        {"words", "hu", "ISO-8859-2", {"köszönöm"}},
        // One line of three to five words.
        {"line", "ru", "WINDOWS-1251", {"Где мой ключ?"}},
        {"line", "ru", "ISO-8859-5", {"Где мой ключ?"}},
        {"line", "uk", "WINDOWS-1251", {"Де мій ключ?"}},
        {"line", "uk", "WINDOWS-1251", {"Що ти робиш сьогодні?"}},
        {"line", "bg", "WINDOWS-1251", {"Къде е моят ключ?"}},
        {"line", "pl", "WINDOWS-1250", {"Gdzie jest mój klucz?"}},
        {"line", "cs", "ISO-8859-2", {"Kde je můj klíč?"}},
        {"line", "hu", "WINDOWS-1250", {"Hol van a kulcsom, öreg?"}},
        {"line", "fr", "WINDOWS-1252", {"Où est ma clé?"}},
        {"line", "es", "ISO-8859-1", {"¿Dónde está mi llave?"}},
        {"line", "pt", "ISO-8859-1", {"Olá, João!"}},  // not "Joăo": windows-1250 writes no Vietnamese
        {"line", "de", "WINDOWS-1252", {"Wo ist mein Schlüssel?"}},
        {"line", "el", "WINDOWS-1253", {"Πού είναι το κλειδί μου;"}},
        {"line", "el", "ISO-8859-7", {"Πού είναι το κλειδί μου;"}},
        {"line", "tr", "WINDOWS-1254", {"Anahtarım nerede, kardeşim?"}},
        {"line", "tr", "WINDOWS-1254", {"Teşekkür ederim"}},  // windows-1256 has ü but writes no Turkish
        {"line", "he", "WINDOWS-1255", {"איפה המפתח שלי?"}},
        {"line", "he", "ISO-8859-8", {"איפה המפתח שלי?"}},
        {"line", "ar", "WINDOWS-1256", {"أين مفتاحي يا صديقي؟"}},
        {"line", "ar", "ISO-8859-6", {"أين مفتاحي يا صديقي؟"}},
        {"line", "lt", "WINDOWS-1257", {"Kur yra mano raktas, drauguži?"}},
        {"line", "lv", "ISO-8859-4", {"Kur ir mana atslēga?"}},
        {"line", "et", "ISO-8859-15", {"Kus on mu võti?"}},
        {"line", "vi", "WINDOWS-1258", {"Chìa khóa của tôi đâu?"}},
        {"line", "th", "WINDOWS-874", {"กุญแจของฉันอยู่ไหน"}},
    };
    return all;
}

std::string case_name(const ::testing::TestParamInfo<ShortText> &info) {
    return as_test_name(std::string(info.param.kind) + "_" + info.param.language + "_" + info.param.encoding + "_" +
                        std::to_string(info.index));
}

class ShortTextEncoding : public ::testing::TestWithParam<ShortText> {};

// Every cue shows from 1 s to 9 s, so that one `at` sees them all; the file name names no
// language, so the letters alone decide.
TEST_P(ShortTextEncoding, ReadsTheOriginalLetters) {
    const ShortText &c = GetParam();
    std::string srt;
    for (size_t i = 0; i < c.cues.size(); ++i) {
        srt += std::to_string(i + 1) + "\n00:00:01," + std::to_string(100 + i) + " --> 00:00:09,000\n" + c.cues[i] + "\n\n";
    }
    const fs::path file = scratch_dir() / ("short" + std::to_string(&c - short_texts().data()) + ".srt");
    write_file(file, encoded(srt, c.encoding));
    const Outcome at = run({"at", "5000", file.string()});
    ASSERT_EQ(at.code, 0) << at.err;
    bool exact = true;
    for (const std::string &cue : c.cues) {
        const bool found = at.out.find("--> 00:00:09.000  " + cue + "\n") != std::string::npos;
        exact = exact && found;
        EXPECT_TRUE(found) << c.encoding << ": " << cue << "\n" << at.out;
    }
    const std::vector<Row> rows = table_rows(run({"scan", file.string()}).out);
    std::cout << "[ short ] " << c.kind << " " << c.language << " " << c.encoding << ": "
              << (rows.size() == 1 ? rows[0].at("ENCODING") : "?") << ", " << (exact ? "exact" : "WRONG") << '\n';
}

INSTANTIATE_TEST_SUITE_P(Families, ShortTextEncoding, ::testing::ValuesIn(short_texts()), case_name);

}  // namespace
