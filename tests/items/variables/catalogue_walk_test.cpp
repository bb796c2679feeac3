// Whole-catalogue walks: every registered variable is built through the data
// model, and what the host objects hold is checked against the catalogue.
#include <algorithm>
#include <map>
#include <set>

#include "items/variables/variable_catalogue.h"
#include "tests/items/variables/variable_fixture.h"

namespace variables_test {
namespace {

namespace vars = items::variables;

using VariableCatalogue = RegisteredModel;

TEST_F(VariableCatalogue, RegistersEveryVariableOnceInCatalogueOrder) {
  const auto& items = model.component_model->item_table->items;
  ASSERT_EQ(std::count_if(items.begin(), items.end(),
                          [](const auto& item) { return item->ItemRef()->Kind() == host::kind_variable; }),
            88)
      << "each variable once";
  std::size_t visited = 0;
  for (std::size_t i = 0; i < vars::catalogue.size(); ++i, ++visited) {
    auto ref = items[i]->ItemRef();
    EXPECT_EQ(ref->Name(), vars::catalogue[i].name);
    EXPECT_EQ(ref->Kind(), host::kind_variable);
    EXPECT_NE(items[i]->AsVariable(), nullptr);
  }
  EXPECT_EQ(visited, 88u);
  EXPECT_EQ(items[0]->ItemRef()->Name(), "unique_device_type_code");
  EXPECT_EQ(items[87]->ItemRef()->Name(), "__NDQ__InterfaceVersion");
  // The other Init operations fill the two lists; variables touch neither.
  auto fresh = platform::hostlib::make_model(data_model);
  data_model->InitVariables(fresh.component_model, fresh.command_list, fresh.relation_list);
  EXPECT_EQ(fresh.command_list->Count(), 0) << "variables touch neither list";
  EXPECT_EQ(fresh.relation_list->Count(), 0);
}

TEST_F(VariableCatalogue, BuildsEveryVariableWithTheCountsOfTheCatalogue) {
  std::map<std::int32_t, int> by_type_code;
  std::map<std::string, int> by_handling;
  int helps = 0, labels = 0, visited = 0;
  for (const auto& item : model.component_model->item_table->items) {
    auto variable = item->AsVariable();
    if (!variable) continue;
    ++visited;
    data_model->ComputeVarAttrs(model.kernel, model.component_model, item->ItemRef()->Name(), variable);
    const auto& v = state(variable);
    ++by_type_code[spec_state(variable).type_code.value_or(-1)];
    helps += v.help.has_value();
    labels += v.label.has_value();
    const bool read = v.handling->flags[host::handling_read], write = v.handling->flags[host::handling_write];
    ++by_handling[!v.handling_set ? "none" : read && write ? "both" : read ? "read" : write ? "write" : "off"];
  }
  EXPECT_EQ(visited, 88);
  EXPECT_EQ(by_type_code, (std::map<std::int32_t, int>{
                              {host::type_float, 15},
                              {host::type_unsigned, 22},
                              {host::type_enumerated, 39},
                              {host::type_bit_enumerated, 5},
                              {host::type_index, 2},
                              {host::type_packed_ascii, 4},
                              {host::type_date, 1},
                          }));
  EXPECT_EQ(helps, 29);
  EXPECT_EQ(labels, 88 - 19);
  // `sensor_table_value` is read only while the transmitter is locked, as it
  // is while `security_locking` holds no value.
  EXPECT_EQ(by_handling, (std::map<std::string, int>{{"none", 33}, {"read", 33 + 1}, {"write", 4}, {"both", 17}}));
}

// Each built variable holds what its row says: the catalogue and the walker
// agree, and nothing of one variable leaks into another.
TEST_F(VariableCatalogue, EveryBuiltVariableHoldsWhatItsRowSays) {
  int visited = 0;
  for (const auto& row : vars::catalogue) {
    SCOPED_TRACE(std::string(row.name));
    ++visited;
    auto variable = build(std::string(row.name));
    const auto& v = state(variable);
    const auto& type_desc = spec_state(variable);

    EXPECT_EQ(v.label.has_value(), row.label.present);
    if (row.label.present) {
      EXPECT_EQ(*v.label, row.label.text.str());
    }
    EXPECT_EQ(v.help.has_value(), !row.help.empty());

    std::vector<std::int32_t> classes(row.classes.on().begin(), row.classes.on().end());
    std::ranges::sort(classes);
    EXPECT_EQ(v.item_class->on_indices(), classes);

    EXPECT_EQ(type_desc.type_code, vars::type_code(row.type));
    if (row.type == vars::Type::float_) {
      EXPECT_FALSE(type_desc.size.has_value());
    } else {
      EXPECT_EQ(type_desc.size, row.size);
    }

    if (vars::is_arithmetic(row.type)) {
      EXPECT_EQ(type_desc.scaling_factor, host::Value(std::int16_t{1}));
      EXPECT_EQ(type_desc.arithmetic_option, 0);
      EXPECT_EQ(type_desc.edit_format, row.edit_format.empty() ? "%G" : std::string(row.edit_format));
      EXPECT_EQ(type_desc.min_list().entries.size(), row.minimum.present() ? 1u : 0u);
      EXPECT_EQ(type_desc.max_list().entries.size(), row.maximum.present() ? 1u : 0u);
      EXPECT_EQ(v.constant_unit.value_or(""), row.unit);
    } else {
      EXPECT_FALSE(type_desc.scaling_factor.has_value());
      EXPECT_FALSE(type_desc.display_format.has_value());
    }

    const auto expected_entries = row.hook == vars::RuntimeHook::copy_descriptions ? row.copied_values.size()
                                  : row.type == vars::Type::enumerated             ? row.entries.size()
                                                                                   : 0u;
    if (row.type == vars::Type::bit_enumerated) {
      EXPECT_EQ(type_desc.bit_enum_values.size(), expected_entries ? expected_entries : row.bits.size());
    } else {
      EXPECT_EQ(type_desc.enum_values.size(), expected_entries);
    }
    EXPECT_EQ(v.post_edit_actions != nullptr, !row.post_edit_method.empty());
  }
  EXPECT_EQ(visited, 88);
}

// Every enumeration offers each value once, and the highest value it passes
// is the largest it offers.
TEST_F(VariableCatalogue, HighestValuesMatchTheEntriesOffered) {
  int enumerations = 0, bit_enumerations = 0;
  for (const auto& row : vars::catalogue) {
    SCOPED_TRACE(std::string(row.name));
    auto variable = build(std::string(row.name));
    const auto& type_desc = spec_state(variable);
    if (row.type == vars::Type::enumerated) {
      ++enumerations;
      auto values = entry_values(variable);
      ASSERT_FALSE(values.empty());
      EXPECT_EQ(type_desc.highest_enum_value, *std::ranges::max_element(values));
      EXPECT_EQ(std::set<std::int32_t>(values.begin(), values.end()).size(), values.size());
    } else if (row.type == vars::Type::bit_enumerated) {
      ++bit_enumerations;
      std::int32_t highest = 0;
      for (const auto& [bit, entry] : type_desc.bit_enum_values) highest = std::max(highest, bit);
      EXPECT_EQ(type_desc.highest_bit_value, highest);
    }
  }
  EXPECT_EQ(enumerations, 39);
  EXPECT_EQ(bit_enumerations, 5);
}

}  // namespace
}  // namespace variables_test
