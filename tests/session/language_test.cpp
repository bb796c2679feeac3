#include "tolvis/session/language.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tolvis/session/json.h"

namespace {

using tolvis::session::Language;
using tolvis::session::localize;

TEST(Localize, PicksTheSectionOfTheLanguageOrFallsBackToTheDefault) {
  struct Case {
    const char* text;
    Language language;
    const char* shown;
  };
  const Case cases[] = {
      {"Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu", Language::de, "Beschreibung"},
      {"Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu", Language::fr, "Descripteur"},
      {"Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu", Language::en, "Descriptor"},
      {"Device status|de|Gerätestatus", Language::fr, "Device status"},
      {"Unit|kt|.b.inH2O.e.", Language::ja, "inH2O"},
      {"SET TAG NUMBER|049MESSTELLE", Language::de, "MESSTELLE"},
      {"SET TAG NUMBER|049MESSTELLE", Language::ja, "SET TAG NUMBER"},
      {"CONTINUE  |049WEITERMESSEN", Language::en, "CONTINUE  "},
      {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", Language::fr, "VER/DEVEROUIL."},
      {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", Language::ja, "UN-/LOCKING"},
      {"", Language::de, ""},
      {"Set as 4 mA value;Read new value|049Als 4 mA setzen;Wert neu einlesen", Language::de,
       "Als 4 mA setzen;Wert neu einlesen"},
  };
  for (const auto& c : cases) EXPECT_EQ(localize(c.text, c.language), c.shown) << c.text;
  EXPECT_THROW(tolvis::session::parse_language("it"), std::invalid_argument);
}

TEST(Json, KeepsKeyOrderEscapesAndWritesNumbersAsTheHostAlwaysHas) {
  tolvis::session::Json j = tolvis::session::Json::object();
  j["b"] = 1;
  j["a"] = "x\"y\r\n";
  j["b"] = 2;
  j["list"] = tolvis::session::Json::array();
  j["list"].push_back(nullptr);
  // A float as the shortest decimal that reads back as it (0.1f: 0.1, not
  // 0.100000001); whole numbers without a decimal point; what is not finite
  // as null.
  j["float"] = tolvis::session::number_json(0.1f);
  j["whole"] = tolvis::session::number_json(2.0);
  j["nan"] = tolvis::session::number_json(std::nan(""));
  EXPECT_EQ(j.dump(),
            "{\"b\":2,\"a\":\"x\\\"y\\r\\n\",\"list\":[null],\"float\":0.1,\"whole\":2,\"nan\":null}");
  EXPECT_EQ(tolvis::session::json_text(tolvis::session::Json::array()), "[]\n");
}

}  // namespace
