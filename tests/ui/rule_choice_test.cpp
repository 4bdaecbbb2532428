// The validation's rule set: the classic rules unless the user picks today's, the choice kept
// in the settings file between runs, and the step's texts and counts following the choice.
#include <gtest/gtest.h>

#include "steps/step_catalogue.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::MemoryChoiceStore;
using test::MemoryKeywordStore;

constexpr size_t kClassic = 0;
constexpr size_t kCurrent = 1;

struct Program {
  explicit Program(MemoryChoiceStore& choices)
      : controller(window, keywords, AppInfo{1, 5, 34, "/tmp"}, {}) {
    controller.rememberChoicesIn(choices);
    controller.Form_Load();
  }
  FakeWindow window;
  MemoryKeywordStore keywords;
  MainController controller;
};

TEST(RuleChoice, RemembersTheRuleSetAndValidatesByIt) {
  test::TempDir dir;
  const std::string list = dir.write(
      "list.txt", "first.last+news@gmail.com\ninfo@co.uk\nbo@example.com\nteam@brand.xyz\n");
  MemoryChoiceStore choices;
  {
    // Nothing stored: the classic rules.
    Program p(choices);
    EXPECT_TRUE(p.window.optionChecked(kValidationStep, kClassic));
    EXPECT_FALSE(p.window.optionChecked(kValidationStep, kCurrent));
    p.controller.openFile(list);
    p.controller.cmdValidate_Click();
    // The step's own text, then, in a box of its own, what the current standards would keep.
    ASSERT_GE(p.window.messages.size(), 2u);
    EXPECT_EQ(p.window.messages.end()[-2].text, "Removed 3 bad addresses.");
    EXPECT_EQ(p.window.lastMessage(),
              "3 of them are valid by current standards (plus tags, international addresses or "
              "newer top-level domains), which would keep them.");
    EXPECT_EQ(p.controller.addressList().texts(),
              (std::vector<std::string>{"**", "info@co.uk", "**", "**"}));
    // The user picks the current rules; closing keeps the choice.
    p.window.setOptionChecked(kValidationStep, kCurrent, true);
    p.controller.Form_Unload();
    EXPECT_EQ(choices.values.at("validate/rules"), "current");
  }
  {
    Program p(choices);
    EXPECT_FALSE(p.window.optionChecked(kValidationStep, kClassic));
    EXPECT_TRUE(p.window.optionChecked(kValidationStep, kCurrent));
    p.controller.openFile(list);
    p.controller.cmdValidate_Click();
    EXPECT_EQ(p.window.lastMessage(), "Removed 1 bad addresses.");
    EXPECT_EQ(p.controller.addressList().texts(),
              (std::vector<std::string>{"first.last+news@gmail.com", "**", "bo@example.com",
                                        "team@brand.xyz"}));
    p.window.setOptionChecked(kValidationStep, kClassic, true);
    p.controller.Form_Unload();
    EXPECT_EQ(choices.values.at("validate/rules"), "classic");
  }
  // The filter's letter case, a check box: kept when checked, kept clear when not.
  {
    Program p(choices);
    EXPECT_FALSE(p.window.optionChecked(kKeywordsStep, 0));
    p.window.setOptionChecked(kKeywordsStep, 0, true);
    p.controller.Form_Unload();
    EXPECT_EQ(choices.values.at("filter/case"), "ignore");
  }
  {
    Program p(choices);
    EXPECT_TRUE(p.window.optionChecked(kKeywordsStep, 0));
    p.window.setOptionChecked(kKeywordsStep, 0, false);
    p.controller.Form_Unload();
    EXPECT_EQ(choices.values.at("filter/case"), "");
  }
  // A value the program does not know leaves the default.
  choices.values["validate/rules"] = "strict";
  Program p(choices);
  EXPECT_TRUE(p.window.optionChecked(kValidationStep, kClassic));
}

}  // namespace
}  // namespace brisko
