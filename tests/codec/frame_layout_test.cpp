// Frame layouts from data item lists: widths by type, shared bytes, and the
// errors for descriptions that cannot be laid out.
#include "tolvis/codec/frame_layout.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/small_device.h"

namespace {

using host::Ptr;

Ptr<host::IDDDataItem> variable(const std::string& name, std::int32_t mask = 0) {
  auto item = host::create<host::IDDDataItem>();
  item->SetItemType(host::data_item_reference);
  item->SetItemRef(test_support::ref(name, host::kind_variable));
  item->SetMask(mask);
  return item;
}

Ptr<host::IDDDataItem> constant(const host::Value& value) {
  auto item = host::create<host::IDDDataItem>();
  item->SetItemType(host::data_item_constant);
  item->SetConstant(value);
  return item;
}

Ptr<host::IDDDataItemList> list_of(std::initializer_list<Ptr<host::IDDDataItem>> items) {
  auto list = host::create<host::IDDDataItemList>();
  for (const auto& item : items) list->Add(item, 0, 0);
  return list;
}

// Variables named after their type: "u3" is a 3-byte unsigned, "pa8" packed
// ASCII of 8 characters.
std::optional<tolvis::codec::VariableType> fake_type(std::string_view name) {
  // clang-format off
  static const std::map<std::string, tolvis::codec::VariableType, std::less<>> types = {
      {"f", {host::type_float, 0}},          {"u1", {host::type_unsigned, 1}},
      {"u3", {host::type_unsigned, 3}},      {"e1", {host::type_enumerated, 1}},
      {"b1", {host::type_bit_enumerated, 1}}, {"pa8", {host::type_packed_ascii, 8}},
      {"pa6", {host::type_packed_ascii, 6}}, {"date", {host::type_date, 3}},
  };
  // clang-format on
  auto it = types.find(name);
  if (it == types.end()) return std::nullopt;
  return it->second;
}

TEST(FrameLayout, WidthsByType) {
  struct Case {
    std::int32_t code;
    std::int16_t size;
    std::size_t width;  // 0: no encoding
  };
  // clang-format off
  const Case cases[] = {
      {host::type_float, 0, 4},          {host::type_unsigned, 1, 1},     {host::type_unsigned, 3, 3},
      {host::type_unsigned, 4, 4},       {host::type_integer, 2, 2},      {host::type_enumerated, 1, 1},
      {host::type_enumerated, 2, 2},     {host::type_bit_enumerated, 1, 1}, {host::type_index, 1, 1},
      {host::type_packed_ascii, 8, 6},   {host::type_packed_ascii, 16, 12}, {host::type_packed_ascii, 32, 24},
      {host::type_date, 3, 3},
      // No HART encoding here.
      {host::type_packed_ascii, 6, 0},   {host::type_packed_ascii, 0, 0}, {host::type_unsigned, 0, 0},
      {host::type_unsigned, 9, 0},       {host::type_enumerated, -1, 0},  {host::type_double, 0, 0},
      {host::type_ascii, 32, 0},         {-1, 0, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.code << ", size " << c.size);
    if (c.width)
      EXPECT_EQ(tolvis::codec::encoded_width({c.code, c.size}), c.width);
    else
      EXPECT_THROW(tolvis::codec::encoded_width({c.code, c.size}), tolvis::codec::LayoutError);
  }
}

// The shape of the identity reply: status bytes, a constant, a byte shared by
// two masked fields, a 3-byte id.
TEST(FrameLayout, FieldsFollowInOrderAndMaskedFieldsShareAByte) {
  auto frame =
      tolvis::codec::layout_of(*list_of({variable("e1"), variable("b1"), constant(host::Value(std::int16_t{254})),
                                         variable("u1", 0xF8), variable("e1", 0x07), variable("b1"), variable("u3")}),
                               fake_type);
  ASSERT_EQ(frame.fields.size(), 7u);
  // clang-format off
  const std::size_t offsets[] = {0, 1, 2, 3, 3, 4, 5};
  const std::size_t widths[] = {1, 1, 1, 1, 1, 1, 3};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(frame.fields[i].offset, offsets[i]) << "field " << i;
    EXPECT_EQ(frame.fields[i].width, widths[i]) << "field " << i;
  }
  // clang-format on
  EXPECT_EQ(frame.size, 8u);
  EXPECT_TRUE(frame.fields[2].is_constant());
  EXPECT_EQ(frame.fields[2].constant, 254);
  EXPECT_EQ(frame.fields[2].variable, "");
  EXPECT_EQ(frame.fields[3].mask, 0xF8);
  EXPECT_EQ(frame.fields[4].variable, "e1");
  EXPECT_EQ(frame.fields[6].type.code, host::type_unsigned);
}

TEST(FrameLayout, SharedBytes) {
  struct Case {
    const char* what;
    Ptr<host::IDDDataItemList> list;
    std::vector<std::size_t> offsets;
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
      {"overlapping bits start a new byte", list_of({variable("u1", 0xF0), variable("u1", 0x0F), variable("u1", 0xC0)}),
       {0, 0, 1}, 2},
      {"a constant ends the run", list_of({variable("u1", 0xF8), constant(host::Value(std::int16_t{1})),
                                           variable("u1", 0x07)}),
       {0, 1, 2}, 3},
      {"an unmasked field ends the run", list_of({variable("u1", 0x80), variable("f"), variable("u1", 0x01)}),
       {0, 1, 5}, 6},
      {"text and date widths", list_of({variable("pa8"), variable("date"), variable("f")}), {0, 6, 9}, 13},
      {"an empty list", list_of({}), {}, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = tolvis::codec::layout_of(*c.list, fake_type);
    std::vector<std::size_t> offsets;
    for (const auto& field : frame.fields) offsets.push_back(field.offset);
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(frame.size, c.size);
  }
}

TEST(FrameLayout, DescriptionsThatCannotBeLaidOut) {
  auto no_variable = host::create<host::IDDDataItem>();
  no_variable->SetItemType(host::data_item_reference);
  no_variable->SetItemRef(nullptr);
  auto odd_type = host::create<host::IDDDataItem>();
  odd_type->SetItemType(5);
  auto array_ref = host::create<host::IDDDataItem>();
  array_ref->SetItemType(host::data_item_reference);
  array_ref->SetItemRef(test_support::ref("u1", host::kind_array));
  struct Case {
    Ptr<host::IDDDataItem> item;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {no_variable, "item 1: no variable (a conditional reference that did not resolve"},
      {variable("ghost"), "item 1 (ghost): unknown variable"},
      {variable("f", 0x0F), "item 1 (f): a masked field must be an integer, not FLOAT"},
      {variable("u1", 0x100), "item 1 (u1): mask 256 is not within one byte"},
      {variable("pa6"), "item 1 (pa6): PACKED_ASCII of 6 characters is not a multiple of 4"},
      {constant(host::Value("254")), "item 1: a constant must be one byte"},
      {constant(host::Value(std::int32_t{300})), "item 1: a constant must be one byte"},
      {odd_type, "item 1: unknown item type 5"},
      {array_ref, "item 1 (u1): refers to an item of kind 8, not a variable"},
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      tolvis::codec::layout_of(*list_of({variable("u1"), c.item}), fake_type);
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const tolvis::codec::LayoutError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// A command built while its index selected no element cannot be sent; the
// error names where the server left the item without a variable.
TEST(FrameLayout, ACommandWithAnUnresolvedItemNamesIt) {
  test_support::SmallModel small;
  small.init();
  auto types = [](std::string_view name) {
    return std::optional<tolvis::codec::VariableType>(
        {host::type_unsigned, std::int16_t(name == "security_locking_DIAGNOSTIC" ? 2 : 1)});
  };

  small.set("variable_array_index", host::Value(std::int32_t{116}));
  auto layout = tolvis::codec::layout_of(*small.compute("write_unit_parameter"), types);
  EXPECT_EQ(layout.number, 145);
  EXPECT_EQ(layout.operation, host::operation_write);
  ASSERT_NE(layout.transaction(2), nullptr);
  EXPECT_EQ(layout.transaction(2)->request.size, 4u);
  EXPECT_EQ(layout.transaction(0), nullptr);
  EXPECT_TRUE(layout.transaction(1)->request.fields[0].info && layout.transaction(1)->request.fields[0].index);
  EXPECT_TRUE(layout.transaction(1)->request.fields[1].info && !layout.transaction(1)->request.fields[1].index);

  small.set("variable_array_index", host::Value(std::int32_t{3}));
  auto command = host::create<host::IDDHartCommand>();
  small.build("write_unit_parameter", command);
  try {
    tolvis::codec::layout_of(*command, types);
    ADD_FAILURE() << "laid out a command with items that have no variable";
  } catch (const tolvis::codec::LayoutError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("command 145, transaction 1, request, item 1: no variable", 0), 0u)
        << e.what();
  }
}

TEST(FrameLayout, KernelTypesComeFromTheVariablesTypeDescriptors) {
  test_support::SmallModel small;
  small.init();
  auto type_desc = small.model.kernel->LookupVariable(test_support::ref("user_text", host::kind_variable))->TypeSpec();
  type_desc->SetTypeCode(host::type_packed_ascii);
  type_desc->SetSize(8);
  auto types = tolvis::codec::kernel_types(small.model.kernel);
  ASSERT_TRUE(types("user_text"));
  EXPECT_EQ(types("user_text")->code, host::type_packed_ascii);
  EXPECT_EQ(types("user_text")->size, 8);
  EXPECT_FALSE(types("no_such_variable"));
  EXPECT_THROW(tolvis::codec::layout_of(*list_of({variable("format")}), types), tolvis::codec::LayoutError)
      << "a variable whose type was never set";
  EXPECT_THROW(tolvis::codec::kernel_types(nullptr), std::invalid_argument);
}

}  // namespace
