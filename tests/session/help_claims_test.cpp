// What the help file says about the program and can be checked against it:
// a help item for every menu command, under its menu's topic; the default
// installation prefix; the file dialogs' first patterns; the colour names and
// the crosshair's colour; the Method choice of the configuration notebook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program_usage.h"
#include "params/dialog_rules.h"
#include "plot/draw_plan.h"
#include "session/menu_rules.h"
#include "session/session.h"
#include "workspace/settings.h"

namespace qvex {
namespace {

// The help file's items: name -> text lines.
std::map<std::string, std::vector<std::string>> help_items() {
  std::ifstream in(std::string(QVEX_SOURCE_DIR) + "/docs/qvexhelp.hlp");
  std::map<std::string, std::vector<std::string>> items;
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '<') {
      current = &items[line.substr(1, line.rfind('>') - 1)];
      continue;
    }
    if (current) current->push_back(line);
  }
  return items;
}

// An item's text as one line, runs of blanks as one (a phrase may be broken
// over two lines).
std::string flat(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    for (char c : line) {
      const char ch = c == '\t' ? ' ' : c;
      if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
      out.push_back(ch);
    }
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  }
  return out;
}

// The help item a command is explained in: its menu text without "~" and "...",
// except where two commands share a text.
std::string topic_of(const MenuEntry& e) {
  if (e.id == kCmdEditSource) return "Edit source";
  if (e.id == kCmdEditParams) return "Edit parameters";
  if (e.id == kCmdHelp) return "Using this help";
  std::string t;
  for (const char* c = e.text; *c; ++c)
    if (*c != '~') t.push_back(*c);
  if (t.size() > 3 && t.compare(t.size() - 3, 3, "...") == 0) t.resize(t.size() - 3);
  return t;
}

// The topic that lists a command of `menu` (its sub-menus under their menu's).
std::string menu_topic(int menu) {
  switch (menu) {
    case kMenuFile:
      return "File menu";
    case kMenuFit:
      return "Fit menu";
    case kMenuInterpret:
    case kMenuCompiled:
      return "Function menu";
    case kMenuObject:
      return "Object menu";
    case kMenuParam:
      return "Param menu";
    case kMenuScale:
      return "Scale menu";
    default:
      return "Getting started";
  }
}

TEST(HelpClaims, EveryMenuCommandHasItsItemUnderItsMenusTopic) {
  auto items = help_items();
  int commands = 0;
  for (const MenuEntry& e : menu_entries()) {
    if (is_menu(e.id)) continue;
    ++commands;
    const std::string topic = topic_of(e);
    SCOPED_TRACE(e.text);
    ASSERT_TRUE(items.count(topic)) << "no help item \"" << topic << "\"";
    const std::vector<std::string>& listed = items[menu_topic(e.parent)];
    EXPECT_NE(std::find(listed.begin(), listed.end(), topic), listed.end())
        << menu_topic(e.parent) << " does not list " << topic;
  }
  EXPECT_GE(commands, 40);
}

// make install's default prefix, as the Makefile sets it.
std::string default_prefix() {
  std::ifstream in(std::string(QVEX_SOURCE_DIR) + "/Makefile");
  const std::regex line(R"(^PREFIX\s*\?=\s*(\S+))");
  std::smatch m;
  for (std::string l; std::getline(in, l);)
    if (std::regex_search(l, m, line)) return m[1];
  return {};
}

TEST(HelpClaims, InstalledPathsUseTheDefaultPrefix) {
  const std::string prefix = default_prefix();
  ASSERT_EQ(prefix, "/usr/local");
  const std::regex installed(R"((/\S*)/share/quorvex)");
  std::vector<std::string> texts;
  for (const auto& [name, lines] : help_items()) texts.push_back(flat(lines));
  for (const ProgramPage& page : program_pages())
    for (const std::string& example : page.examples) texts.push_back(example);
  int paths = 0;
  for (const std::string& text : texts)
    for (std::sregex_iterator it(text.begin(), text.end(), installed), end; it != end; ++it) {
      ++paths;
      EXPECT_EQ((*it)[1].str(), prefix) << text;
    }
  EXPECT_GE(paths, 2);  // "A first fit" and the manual page's example
}

TEST(HelpClaims, FileDialogPatternsColoursAndMethodsAreTheProgramsOwn) {
  auto items = help_items();
  const Settings defaults;
  EXPECT_NE(flat(items["Load DLL"]).find(dialog_pattern(defaults.last_plugin_pattern)),
            std::string::npos);
  EXPECT_NE(flat(items["Load Function"]).find(dialog_pattern(defaults.last_source_pattern)),
            std::string::npos);

  const std::string options = flat(items["Option keys"]);
  for (size_t i = 0; i < kColourNames.size(); ++i)
    EXPECT_NE(options.find(std::to_string(i) + " " + kColourNames[i]), std::string::npos)
        << kColourNames[i];
  EXPECT_NE(flat(items["Config"]).find("Black, Blue, Green, Cyan, Red, Pink, Brown and White"),
            std::string::npos);

  // exclusive-or over the white background: the colour the user sees
  const std::string crosshair = flat(items["Crosshair"]);
  int seen = -1;
  for (int i = 0; i < 8; ++i)
    if (plot_colour_rgb(i) == (kCrosshairRgb ^ 0xFFFFFFu)) seen = i;
  ASSERT_GE(seen, 0);
  std::string name = kColourNames[static_cast<size_t>(seen)];
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return std::tolower(c); });
  EXPECT_NE(crosshair.find(name + " on the white background"), std::string::npos) << crosshair;

  const std::string config = flat(items["Config"]);
  for (const char* method : kFitMethodNames)
    EXPECT_NE(config.find(method), std::string::npos) << method;
}

}  // namespace
}  // namespace qvex
