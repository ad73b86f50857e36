// A program's command line as one table: each option's names, value, group, help
// text, completion and setter. The table drives the parser, the --help text, the
// manual page and the shell completion, so the four cannot disagree.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvex {

// What an option is, apart from what it does.
struct OptionInfo {
  OptionInfo(std::string name, std::string alias, std::string value_name, int group,
             std::string help, std::vector<std::string> choices = {})
      : name(std::move(name)),
        alias(std::move(alias)),
        value_name(std::move(value_name)),
        group(group),
        help(std::move(help)),
        choices(std::move(choices)) {}

  std::string name;        // "--jobs"
  std::string alias;       // "-j", or empty; also takes its value attached ("-j4")
  std::string value_name;  // "N"; empty for a flag
  int group;               // index into OptionLayout::groups
  // Its --help description, '\n' between the lines as --help shows them; the
  // manual page joins the lines.
  std::string help;
  // Shell completion of the value: these words, or the first column of what the
  // program prints for the option `listed_by`, or file names.
  std::vector<std::string> choices;
  std::string listed_by;
  bool file = false;
  // The command line ends here: what follows is not read (--help of qvex-interp).
  bool ends_command_line = false;
  // The value may be left out ("--profile" alone, "--profile=LIST"); given, it
  // is attached with "=", so a word after the option is never taken as its value.
  bool value_optional = false;
};

// Options are shown in groups: a blank line before each group after the first,
// and its title line (with a colon) in --help when `titled_in_help`.
struct OptionGroup {
  std::string title;  // the manual page's subsection; empty for none
  bool titled_in_help = true;
};

// Everything --help shows, in that order: `head`, the options, `tail`.
struct OptionLayout {
  std::string program;  // "qvex-fit"
  std::string head;     // from the usage line down to the options
  std::string tail;     // after the options
  size_t column = 24;   // where the descriptions start in --help
  std::vector<OptionGroup> groups = {{}};
  std::vector<OptionInfo> options;
  // Whether a word such as "-1" or "-.5" after an option is its value (a number)
  // rather than the next option. "-" alone is always a value (standard output).
  bool numbers_are_values = false;
};

// The --help text.
std::string usage_text(const OptionLayout& layout);

// Reads `args` (without the program name), GNU style: "--name value" and
// "--name=value" alike, a short alias as "-j 4" or "-j4", "--" ends the options
// and "-" alone is an operand. A value may not be empty, nor (unless given
// attached) look like an option. Each option found is handed to
// take(index into layout.options, value), each operand to take(-1, word), in
// order; false from `take` (with `error` set) or a usage error ends the reading
// with false and a one-line `error`.
bool parse_command_line(
    const OptionLayout& layout, const std::vector<std::string>& args,
    const std::function<bool(int option, const std::string& value, std::string& error)>& take,
    std::string& error);

// A layout with a setter per option, the command line of one program whose
// settings are a `Target`.
template <class Target>
class OptionTable {
 public:
  // Sets the option's value (empty for a flag) into the target; false with
  // `error` set refuses the value.
  using Setter =
      std::function<bool(Target&, const OptionInfo&, const std::string& value, std::string& error)>;
  using Operand = std::function<bool(Target&, const std::string& word, std::string& error)>;

  OptionTable(OptionLayout layout, Operand operand)
      : layout_(std::move(layout)), operand_(std::move(operand)) {}

  void add(OptionInfo info, Setter set) {
    layout_.options.push_back(std::move(info));
    setters_.push_back(std::move(set));
  }

  const OptionLayout& layout() const { return layout_; }

  bool parse(const std::vector<std::string>& args, Target& target, std::string& error) const {
    return parse_command_line(
        layout_, args,
        [&](int option, const std::string& value, std::string& why) {
          if (option < 0) return operand_(target, value, why);
          return setters_[option](target, layout_.options[option], value, why);
        },
        error);
  }

 private:
  OptionLayout layout_;
  Operand operand_;
  std::vector<Setter> setters_;
};

// Setters for the common kinds of option.
template <class Target>
typename OptionTable<Target>::Setter set_flag(bool Target::*member) {
  return [member](Target& t, const OptionInfo&, const std::string&, std::string&) {
    t.*member = true;
    return true;
  };
}
template <class Target>
typename OptionTable<Target>::Setter set_text(std::string Target::*member) {
  return [member](Target& t, const OptionInfo&, const std::string& value, std::string&) {
    t.*member = value;
    return true;
  };
}
template <class Target>
typename OptionTable<Target>::Setter add_text(std::vector<std::string> Target::*member) {
  return [member](Target& t, const OptionInfo&, const std::string& value, std::string&) {
    (t.*member).push_back(value);
    return true;
  };
}

}  // namespace qvex
