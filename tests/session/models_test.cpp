// The table of device models: one row per code, the facts of each row, and
// the lookups by code, chooser entry, name and chip.
#include "session/models.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The expected list is compared in order, so it also fixes the order of the rows in kDeviceModels:
// adding, removing or moving a row fails here first.
TEST(DeviceModels, HoldOneRowForEachSessionCode) {
  std::vector<int32_t> codes;
  for (const DeviceModel& model : kDeviceModels) {
    codes.push_back(model.code);
    // Addresses are compared, not contents: the lookup has to hand back the table's own row. If
    // two rows shared a code, one of them would get the other's address and fail.
    EXPECT_EQ(FindModel(model.code), &model) << model.name;
  }
  EXPECT_THAT(codes, ElementsAre(kDevice6200, kDevice6200A, kDevice6221, kDevice6224, kDevice6250,
                                 kDevice6450));
  // The chooser's hub entry is no session code of its own.
  EXPECT_EQ(FindModel(kDevice6223), nullptr);
  // Zero, negative and unlisted codes give null, never a default row, so callers have to check the
  // result before using it.
  EXPECT_EQ(FindModel(0), nullptr);
  EXPECT_EQ(FindModel(-1), nullptr);
  EXPECT_EQ(FindModel(0x6299), nullptr);
}

TEST(DeviceModels, NameEachCodeOnceAndSpellItInTheName) {
  std::set<int32_t> codes;
  std::set<std::string_view> names;
  std::set<std::string_view> stems;
  for (const DeviceModel& model : kDeviceModels) {
    EXPECT_TRUE(codes.insert(model.code).second) << model.name;
    EXPECT_TRUE(names.insert(model.name).second) << model.name;
    EXPECT_TRUE(stems.insert(model.configStem).second) << model.name;
    EXPECT_EQ(DeviceCodeFromName(model.name), model.code) << model.name;
    // The configuration file is named after the model: "ORN6250" reads 6250eep.ini.
    EXPECT_EQ(model.configStem, model.name.substr(3)) << model.name;
    // The simulator plays the model under its own device code.
    EXPECT_EQ(model.simModel, static_cast<uint32_t>(model.code)) << model.name;
    EXPECT_EQ(&ModelOf(model.code), &model) << model.name;
  }
}

TEST(DeviceModels, OfferEepromSizesTheLayoutHolds) {
  for (const DeviceModel& model : kDeviceModels) {
    ASSERT_FALSE(model.eepromSizes.empty()) << model.name;
    EXPECT_TRUE(std::is_sorted(model.eepromSizes.begin(), model.eepromSizes.end())) << model.name;
    for (int32_t size : model.eepromSizes) {
      EXPECT_TRUE(IsModelEepromSize(size)) << model.name << " " << size;
      EXPECT_TRUE(model.OffersEepromSize(size)) << model.name << " " << size;
    }
    // The descriptors and the start of the strings fit the smallest chip.
    EXPECT_LT(static_cast<int32_t>(2 * model.stringAreaWordOffset), model.eepromSizes.front())
        << model.name;
  }
}

TEST(DeviceModels, PlaceTheStringAreaRightAfterTheDescriptors) {
  // USB descriptors: device 18 bytes, configuration 9, interface 9; the image
  // keeps them word-aligned, the string area right behind them.
  constexpr size_t kDescriptorBytes = 18 + 9 + 9;
  for (const DeviceModel& model : kDeviceModels) {
    EXPECT_EQ(model.deviceDescriptorByte % 2, 0u) << model.name;
    EXPECT_EQ(2 * static_cast<size_t>(model.stringAreaWordOffset),
              model.deviceDescriptorByte + kDescriptorBytes)
        << model.name;
  }
}

TEST(DeviceModels, GiveEveryHubRowItsPorts) {
  for (const DeviceModel& model : kDeviceModels) {
    EXPECT_EQ(model.HasHubBlock(), model.hubPorts > 0) << model.name;
    // Port 1 carries the Ethernet function; a hub has at least one port more,
    // and the remap encoding covers at most five.
    EXPECT_TRUE(model.hubPorts == 0 || (model.hubPorts >= 2 && model.hubPorts <= 5)) << model.name;
    // Only a hub model can lack the full remap encoding.
    EXPECT_TRUE(model.fullHubRemap || model.HasHubBlock()) << model.name;
  }
}

TEST(DeviceModels, TellApartEveryModelByChipAndStrap) {
  for (const DeviceModel& model : kDeviceModels) {
    ASSERT_FALSE(model.chipIds.empty()) << model.name;
    EXPECT_EQ(model.strapValue & ~model.strapMask, 0u) << model.name;
    for (uint16_t chip : model.chipIds) {
      // The chip ID with the row's strap bits (and any other bits) reads as the row.
      EXPECT_EQ(FindModelByChip(chip, model.strapValue), &model) << model.name;
      EXPECT_EQ(FindModelByChip(chip, model.strapValue | ~model.strapMask), &model) << model.name;
    }
    for (const DeviceModel& other : kDeviceModels) {
      if (&other == &model) {
        continue;
      }
      for (uint16_t chip : model.chipIds) {
        if (!other.HasChip(chip)) {
          continue;
        }
        // A shared chip ID is told apart by the strap register.
        EXPECT_NE(model.strapMask, 0u) << model.name << " " << other.name;
        EXPECT_EQ(model.strapMask, other.strapMask) << model.name << " " << other.name;
        EXPECT_NE(model.strapValue, other.strapValue) << model.name << " " << other.name;
      }
    }
  }
}

TEST(DeviceModels, ReadTheEmptyRowForACodeWithoutOne) {
  for (int32_t code : {0, -1, 0x6299, kDevice6223}) {
    const DeviceModel& model = ModelOf(code);
    EXPECT_EQ(&model, &kNoModel) << std::hex << code;
  }
  EXPECT_FALSE(kNoModel.HasHubBlock());
  EXPECT_FALSE(kNoModel.gpioSettings);
  EXPECT_TRUE(kNoModel.fullHubRemap);
  EXPECT_EQ(kNoModel.stringAreaWordOffset, kDefaultStringAreaWordOffset);
  EXPECT_TRUE(kNoModel.eepromSizes.empty());
  EXPECT_TRUE(kNoModel.chipIds.empty());
}

// One row answers to two chooser codes: its chooserCode is kDevice6223 while its code is
// kDevice6224. Code that takes a chooser value for a session code would therefore miss this model
// in FindModel.
TEST(DeviceModels, TheHubPairSharesOneChooserEntryThatReadsAs6223) {
  const DeviceModel* entry = FindModelByChooserName("ORN6223/24");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->code, kDevice6224);
  EXPECT_EQ(entry->chooserCode, kDevice6223);
  EXPECT_EQ(FindModelByChooserCode(kDevice6223), entry);
  // A close request may leave the chooser holding a sensed 0x6224.
  EXPECT_EQ(FindModelByChooserCode(kDevice6224), entry);
  // The chooser lookup matches the entry's text, not the model's name, so "ORN6224" finds nothing
  // here although FindModelByName accepts it.
  EXPECT_EQ(FindModelByChooserName("ORN6224"), nullptr);
  EXPECT_EQ(FindModelByChooserCode(kDevice6221)->code, kDevice6221);

  // A set sorts its entries and drops duplicates, so the list expected below is in text order and
  // two rows with the same chooser text would leave it one short.
  std::set<std::string_view> entries;
  for (const DeviceModel& model : kDeviceModels) {
    entries.insert(model.chooserName);
    EXPECT_EQ(FindModelByChooserName(model.chooserName), &model);
    EXPECT_EQ(FindModelByChooserCode(model.chooserCode), &model);
  }
  EXPECT_THAT(entries,
              ElementsAre("ORN6200", "ORN6200A", "ORN6221", "ORN6223/24", "ORN6250", "ORN6450"));
  EXPECT_EQ(FindModelByChooserCode(0), nullptr);
  EXPECT_EQ(FindModelByChooserCode(-1), nullptr);
}

// The digits may stand alone or follow one prefix, ORN or 0x, in either case, and the whole text
// has to match.
TEST(DeviceModels, AreFoundByTheNamesUsersWrite) {
  struct Row {
    const char* text;
    // Zero can stand for null because no row has that code, as the FindModel(0) check shows.
    int32_t code;  // 0: no model
  };
  // Both hub numbers, 6223 and 6224, lead to the one kDevice6224 row. Among the refused texts,
  // "62500" has a digit too many, " 6250" a leading space and "ORN0x6250" two prefixes, while
  // "ORN6223/24" is a chooser entry only.
  const Row rows[] = {
      {"6200", kDevice6200},
      {"ORN6200A", kDevice6200A},
      {"orn6200a", kDevice6200A},
      {"0x6221", kDevice6221},
      {"6223", kDevice6224},
      {"ORN6223", kDevice6224},
      {"ORN6224", kDevice6224},
      {"6250", kDevice6250},
      {"0X6450", kDevice6450},
      {"ORN6223/24", 0},
      {"6299", 0},
      {"", 0},
      {"ORN", 0},
      {"62500", 0},
      {"0x", 0},
      {"ORN0x6250", 0},
      {" 6250", 0},
  };
  for (const Row& row : rows) {
    const DeviceModel* model = FindModelByName(row.text);
    EXPECT_EQ(model != nullptr ? model->code : 0, row.code) << '"' << row.text << '"';
  }
}

// Chip numbers are not device codes: four chips lead to kDevice6250, while 0x6221 and 0x6224 are
// codes that no chip reports, so they find nothing.
TEST(DeviceModels, AreIdentifiedByChipAndStrap) {
  struct Row {
    uint16_t chip;
    uint32_t strap;
    int32_t code;  // 0: unknown chip
  };
  // For chip 0xD400 only bit 0x2 of the strap decides: 0x2 gives kDevice6224, and 0xFFFFFFFD,
  // which has every other bit set, gives kDevice6221. Chip 0x6200 gives the same model with all
  // strap bits clear or set.
  const Row rows[] = {
      {0x6200, 0, kDevice6200},
      {0x6200, 0xFFFFFFFF, kDevice6200},
      {0x6C00, 0, kDevice6200A},
      {0x6250, 0, kDevice6250},
      {0x6255, 0, kDevice6250},
      {0x6C08, 0, kDevice6250},
      {0x6C09, 0, kDevice6250},
      {0x6450, 0, kDevice6450},
      {0x6455, 0, kDevice6450},
      {0xD400, 0x2, kDevice6224},
      {0xD400, 0xFFFFFFFD, kDevice6221},
      {0xD400, 0, kDevice6221},
      {0x6221, 0, 0},
      {0x6224, 0x2, 0},
      {0x0000, 0, 0},
  };
  for (const Row& row : rows) {
    const DeviceModel* model = FindModelByChip(row.chip, row.strap);
    EXPECT_EQ(model != nullptr ? model->code : 0, row.code)
        << std::hex << row.chip << " strap " << row.strap;
  }
  // Only the hub chip needs its strap read, and only the base chips are sized
  // by their straps.
  for (uint16_t chip : {0x6200, 0x6C00, 0x6250, 0x6255, 0x6C08, 0x6C09, 0x6450, 0x6455, 0xD400}) {
    EXPECT_EQ(ChipNeedsStrap(chip), chip == 0xD400) << std::hex << chip;
    EXPECT_EQ(ChipSizedByStraps(chip), chip == 0x6200 || chip == 0x6C00) << std::hex << chip;
  }
  // Both questions answer false for an unknown chip, so a false answer doesn't mean that the chip
  // is known.
  EXPECT_FALSE(ChipNeedsStrap(0x1234));
  EXPECT_FALSE(ChipSizedByStraps(0x1234));
}

// Reading stops at the first character that is no hexadecimal digit, so "ORN6223/24" gives 0x6223.
// Nothing is looked up in the table.
TEST(DeviceCodeFromName, ReadsTheHexadecimalDigitsAfterThePrefix) {
  EXPECT_EQ(DeviceCodeFromName("ORN6223/24"), 0x6223);
  // The trailing A is itself a hexadecimal digit, so it becomes part of the number, which has five
  // digits instead of four.
  EXPECT_EQ(DeviceCodeFromName("ORN6200A"), 0x6200A);
  EXPECT_EQ(DeviceCodeFromName("ORN6450"), 0x6450);
  EXPECT_EQ(DeviceCodeFromName("ORN"), 0);
  EXPECT_EQ(DeviceCodeFromName(""), 0);
  // Ten F digits are more than 32 bits can hold; the result has all 32 bits set, which is -1 as an
  // int32_t.
  EXPECT_EQ(DeviceCodeFromName("ORNFFFFFFFFFF"), static_cast<int32_t>(0xFFFFFFFF));
}

// Gathers the sizes of all rows into a sorted set, so kEepromSizes has to be ascending, free of
// duplicates and exactly their union. 128 belongs there only through the ORN6200 and ORN6200A
// rows.
TEST(EepromSizes, AreTheSizesSomeModelIsBuiltWith) {
  std::set<int32_t> offered;
  for (const DeviceModel& model : kDeviceModels) {
    offered.insert(model.eepromSizes.begin(), model.eepromSizes.end());
  }
  EXPECT_THAT(kEepromSizes, ElementsAreArray(offered));
  // Membership is exact, not a range: 127 and 129 lie on either side of the valid 128 and are both
  // refused.
  for (int32_t size : {0, -1, 64, 127, 129, 1024}) {
    EXPECT_FALSE(IsModelEepromSize(size)) << size;
  }
}

}  // namespace
}  // namespace orn
