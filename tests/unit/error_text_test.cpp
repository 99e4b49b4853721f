/*
 * Checks the text of the error box by building the same text a second way and comparing the two.
 * Each test makes runtime exceptions, passes them with the box format and a module path to
 * ErrorBoxText, and compares the result with what Expected assembles. Expected reads the class
 * name and raise address from the same exception object, so the addresses agree although they
 * differ from run to run.
 */
#include "runtime/error_text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/errors.h"
#include "runtime/format_text.h"

namespace {

// The string table's text of the box.
const std::string BoxFormat = "Exception %s im Modul %s bei %p.\n%s%s";

// Joins the parts by hand instead of filling BoxFormat, so a mistake in filling placeholders
// cannot appear on both sides. line2 must already carry its closing period, since none is added
// here.
std::string Expected(const runtime::Exception& error, const std::string& module, const std::string& line2) {
    return "Exception " + std::string(error.ClassName()) + " im Modul " + module + " bei " +
           runtime::AddressText(error.RaiseAddress()) + ".\n" + line2;
}

TEST(ErrorBoxText, PeriodAfterMessagesThatLackOne) {
    const runtime::EResNotFound notFound("Ressource Test5 nicht gefunden");
    const runtime::EWriteError shortWrite("Stream-Write-Fehler ");
    // The period inside "a." does not matter; the one at the very end keeps a second from being
    // added.
    const runtime::EFCreateError endsWithPeriod("Kann Datei a. nicht erstellen.");
    const runtime::Exception empty("");
    const std::string module = "Setup.exe";
    EXPECT_EQ(runtime::ErrorBoxText(BoxFormat, notFound, module),
              Expected(notFound, module, "Ressource Test5 nicht gefunden."));
    // The period follows the message's trailing blank.
    EXPECT_EQ(runtime::ErrorBoxText(BoxFormat, shortWrite, module),
              Expected(shortWrite, module, "Stream-Write-Fehler ."));
    EXPECT_EQ(runtime::ErrorBoxText(BoxFormat, endsWithPeriod, module),
              Expected(endsWithPeriod, module, "Kann Datei a. nicht erstellen."));
    // An empty message gets no period: the text ends right after the line break.
    EXPECT_EQ(runtime::ErrorBoxText(BoxFormat, empty, module), Expected(empty, module, ""));
}

TEST(ErrorBoxText, ModuleIsTheFileNameCutTo63Characters) {
    const runtime::EWriteError error("x");
    // With ".exe" the name has 74 characters, so the cut at 63 also drops the extension.
    const std::string longName(70, 'n');
    // 70 two-byte characters (U+00FC) and 70 four-byte ones (U+1F642): cut after 63 characters, not bytes.
    std::string umlauts, emoji;
    // The comma makes both appends the loop's body. The cut names are then 2 * 63 = 126 and 4 * 63
    // = 252 bytes long.
    for (int i = 0; i < 70; ++i) umlauts += "\xC3\xBC", emoji += "\xF0\x9F\x99\x82";
    const struct {
        std::string Path;
        std::string Module;
    } cases[] = {
        {"C:\\Users\\me\\Downloads\\Setup.exe", "Setup.exe"},
        {"Setup.exe", "Setup.exe"},
        {"C:Setup.exe", "Setup.exe"},
        {"C:\\x\\" + longName + ".exe", longName.substr(0, 63)},
        {"C:\\x\\" + umlauts + ".exe", umlauts.substr(0, 2 * 63)},
        {"C:\\x\\" + emoji + ".exe", emoji.substr(0, 4 * 63)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runtime::ErrorBoxText(BoxFormat, error, c.Path), Expected(error, c.Module, "x."));
}

TEST(ErrorBoxText, LongMessagesAreShownWhole) {
    const std::string path = "C:\\" + std::string(600, 'p') + "\\brivante.ex_";
    const runtime::EFCreateError error("Kann Datei " + path + " nicht erstellen");
    const std::string text = runtime::ErrorBoxText(BoxFormat, error, "Setup.exe");
    EXPECT_EQ(text, Expected(error, "Setup.exe", "Kann Datei " + path + " nicht erstellen."));
}

TEST(ErrorBoxText, RaiseAddressIsWhereTheErrorWasMade) {
    const runtime::EWriteError first("x");
    const runtime::EWriteError second("x");
    EXPECT_NE(first.RaiseAddress(), nullptr);
    // Class and message are the same, so only the place of construction can make the addresses
    // differ.
    EXPECT_NE(first.RaiseAddress(), second.RaiseAddress());
}

}  // namespace
