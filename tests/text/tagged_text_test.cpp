#include "text/tagged_text.h"

#include <gtest/gtest.h>

#include "text/constant_text.h"
#include "text/error_report.h"

namespace {

using text::TaggedText;

TEST(TaggedText, JoinsPiecesIntoOneText) {
  constexpr TaggedText descriptor{"Descriptor", text::fr, "Descripteur", text::de, "Beschreibung", text::kt, "kizyutu"};
  static_assert(descriptor.well_formed());
  EXPECT_EQ(descriptor.str(), "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu");
  EXPECT_EQ(descriptor.size(), descriptor.str().size());
}

TEST(TaggedText, KeepsBlanksLineBreaksAndSectionsSplitAcrossPieces) {
  constexpr TaggedText numbered{"CONTINUE  ", text::de049, "WEITERMESSEN"};
  EXPECT_EQ(numbered.str(), "CONTINUE  |049WEITERMESSEN");

  // A long section stored in two pieces continues without an inserted character.
  constexpr TaggedText long_help{"Line one.", text::crlf, "Line two.", text::de, "Erste ", "Zeile."};
  static_assert(long_help.well_formed());
  EXPECT_EQ(long_help.str(), "Line one.\r\nLine two.|de|Erste Zeile.");

  constexpr TaggedText fully{text::en, "UN-/LOCKING",    text::de, "ENT/VERRIEGELUNG",
                             text::fr, "VER/DEVEROUIL.", text::it, "BLOCCO/SBLOCCO"};
  static_assert(fully.well_formed());
  EXPECT_EQ(fully.str(), "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO");
}

// A catalogue's text is joined once and handed out as the same string; a copy
// joins its own.
TEST(TaggedText, JoinedOnceForAsLongAsTheTextLives) {
  static constexpr TaggedText label{"Online", text::fr, "Exploitation", text::de, "Online"};
  const std::string& first = label.joined();
  EXPECT_EQ(first, label.str());
  EXPECT_EQ(&label.joined(), &first);
  TaggedText copy = label;
  EXPECT_EQ(copy.str(), first);
}

TEST(ConstantText, TheSameConstantGivesTheSameStringAndOthersTheirOwn) {
  static constexpr std::string_view name = "variable_array_index", other = "variable_array_val";
  const std::string& held = text::held(name);
  EXPECT_EQ(held, name);
  EXPECT_EQ(&text::held(name), &held);
  EXPECT_EQ(text::held(other), other);
  EXPECT_EQ(text::held(name.substr(0, 8)), "variable");  // same place, other length
  EXPECT_EQ(text::held(name), name);
}

TEST(TaggedText, EmptyTextMeansNoText) {
  constexpr TaggedText none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.str(), "");
  EXPECT_TRUE(TaggedText{""}.empty());
}

TEST(TaggedText, WellFormedRejectsWhatNoStoredTextHas) {
  struct Case {
    const char* what;
    TaggedText text;
    bool ok;
  };
  const Case cases[] = {
      {"kt alone", {"Unit", text::kt, ".b.inH2O.e."}, true},
      {"de and kt", {"Dev", text::de, "Gerät", text::kt, "debaisu"}, true},
      {"marks outside kt", {".b.PV.e."}, false},
      {"tags out of order", {"A", text::de, "B", text::fr, "C"}, false},
      {"empty section", {"A", text::fr, "", text::de, "B"}, false},
      {"empty default before a section", {"", text::de, "B"}, false},
      {"numbered mixed with tags", {"A", text::de049, "B", text::kt, "c"}, false},
      {"unpaired mark", {"A", text::kt, ".b.PV"}, false},
      {"nested mark", {"A", text::kt, ".b..b.PV.e."}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text.well_formed(), c.ok) << c.what;
}

TEST(ErrorReport, AlignsLineAndColumn) {
  EXPECT_EQ(text::error_report({text::universal_ddl, 668, 132}, text::evaluates_to_nothing),
            "00\\\\02\\\\0501\\\\UNIV5.DDL: 668,132: reference evaluates to Nothing");
  EXPECT_EQ(text::error_report({text::device_ddl, 1104, 30}, text::must_be_menu_target),
            "11\\\\0E\\\\0101\\\\OV0E0101.DDL:1104, 30: reference must evaluate to variables, menus, edit displays, "
            "or methods ");
}

}  // namespace
