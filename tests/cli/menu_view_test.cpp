// Menu trees rendered from the model alone, on a small model of our own:
// sub-menus indented, values from the caller, methods, entries without a
// target, a menu that contains itself.
#include "tolvis/cli/menu_view.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/variables.h"
#include "tolvis/cli/model_items.h"

namespace {

namespace hostlib = platform::hostlib;
using tolvis::session::Language;

class MenuTreeView : public ::testing::Test {
 protected:
  void SetUp() override {
    variable("pressure", "Pressure|de|Druck");
    variable("unlabelled", "   ");
    method("trim", "Trim the loop");
    menu("group", "Group|049Gruppe",
         {entry("pressure", host::kind_variable), entry("trim", host::kind_method), entry("top", host::kind_menu)});
    menu("top", "Top",
         {entry("group", host::kind_menu), entry("pressure", host::kind_variable, {0}),
          std::make_shared<hostlib::MenuItem>(), entry("unlabelled", host::kind_variable)});
  }

  template <class T>
  std::shared_ptr<T> add(const std::string& name, std::int32_t kind) {
    auto object = std::make_shared<T>();
    auto ref = std::make_shared<hostlib::ItemRef>();
    ref->Assign(name, kind);
    object->SetItemRef(ref);
    object->built = true;  // nothing to compute: this model has no server
    model.component_model->item_table->Add(object->AsItem());
    return object;
  }
  void variable(const std::string& name, const std::string& label) { add<hostlib::Variable>(name, 0)->label = label; }
  void method(const std::string& name, const std::string& label) { add<hostlib::Method>(name, 4)->label = label; }
  static std::shared_ptr<hostlib::MenuItem> entry(const std::string& name, std::int32_t kind,
                                                  std::vector<std::int32_t> qualifiers = {}) {
    auto ref = std::make_shared<hostlib::ItemRef>();
    ref->Assign(name, kind);
    auto item = std::make_shared<hostlib::MenuItem>();
    item->SetItemRef(ref);
    for (auto q : qualifiers) item->SetQualifier(q, true);
    return item;
  }
  void menu(const std::string& name, const std::string& label,
            std::vector<std::shared_ptr<hostlib::MenuItem>> entries) {
    auto object = add<hostlib::Menu>(name, 2);
    object->label = label;
    auto list = std::make_shared<hostlib::MenuItemList>();
    for (auto& e : entries) list->Add(e, 0, 0);
    object->items = list;
  }

  std::string tree(std::string_view name, Language language) {
    std::ostringstream out;
    tolvis::cli::print_menu_tree(out, model, name, language, [](const std::string& variable) {
      return variable == "pressure" ? std::string("1.25 bar") : std::string("(not read: no command reads it)");
    });
    return out.str();
  }

  hostlib::Model model = hostlib::make_model(nullptr);
};

}  // namespace

TEST_F(MenuTreeView, IndentsSubMenusUnderTheirEntriesAndShowsWhatEachEntryIs) {
  EXPECT_EQ(tree("top", Language::en),
            "Top  [top]\n"
            "  Group >  [group]\n"
            "    Pressure: 1.25 bar  [pressure]\n"
            "    Trim the loop (method)  [trim]\n"
            "    Top >  [top]\n"
            "      (contains top again; not shown twice)\n"
            "  Pressure: 1.25 bar (read only)  [pressure]\n"
            "  (entry without a target)\n"
            "  unlabelled: (not read: no command reads it)  [unlabelled]\n");
}

TEST_F(MenuTreeView, ShowsLabelsInTheChosenLanguageAndFallsBackToTheDefaultText) {
  const auto german = tree("group", Language::de);
  EXPECT_EQ(german.substr(0, german.find('\n')), "Gruppe  [group]");
  EXPECT_NE(german.find("  Druck: 1.25 bar  [pressure]\n"), std::string::npos) << german;
  EXPECT_NE(german.find("  Trim the loop (method)  [trim]\n"), std::string::npos) << german;
  EXPECT_NE(tree("group", Language::fr).find("  Pressure: 1.25 bar"), std::string::npos);
}

TEST_F(MenuTreeView, AnUnknownMenuIsAnError) {
  EXPECT_THROW(tree("Top", Language::en), tolvis::cli::UserError);
  EXPECT_THROW(tree("pressure", Language::en), tolvis::cli::UserError);
}
