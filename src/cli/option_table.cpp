/*
 * Reads a command line and prints the help text, both from the same OptionLayout. The parser first
 * decides whether a word is an operand or an option, finds the option's index by its long name or
 * alias, settles its value and hands both to the caller's callback. It keeps no state between
 * calls and stops at the first error, so callbacks made before that have already taken effect.
 */
#include "cli/option_table.h"

#include <cctype>

namespace qvex {
namespace {

// The word after an option is its value unless it is an option itself.
bool looks_like_option(const OptionLayout& layout, const std::string& word) {
  // A lone "-" is too short to count as an option, so it can be given as a value.
  if (word.size() < 2 || word[0] != '-') return false;
  if (!layout.numbers_are_values) return true;
  const char c = word[1];
  // With numbers_are_values set, "-5" and "-.5" after an option are its value, while "-x" is still
  // an option.
  return !(std::isdigit(static_cast<unsigned char>(c)) || c == '.');
}

int find_long(const OptionLayout& layout, const std::string& name) {
  for (size_t k = 0; k < layout.options.size(); ++k)
    if (layout.options[k].name == name) return static_cast<int>(k);
  return -1;
}

// The option whose alias `word` is, or starts with when the option takes a
// value ("-j4"); -1 for none.
int find_short(const OptionLayout& layout, const std::string& word) {
  for (size_t k = 0; k < layout.options.size(); ++k) {
    const OptionInfo& o = layout.options[k];
    if (o.alias.empty() || word.compare(0, o.alias.size(), o.alias) != 0) continue;
    // A flag matches only when the word is exactly its alias, so flags cannot be joined: "-hv"
    // does not match a flag "-h". The first match in table order wins.
    if (word.size() == o.alias.size() || !o.value_name.empty()) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

std::string usage_text(const OptionLayout& layout) {
  std::string out = layout.head;
  for (size_t k = 0; k < layout.options.size(); ++k) {
    const OptionInfo& o = layout.options[k];
    // A change from the option before starts a new group, so the options of one group must stand
    // next to each other. The first group gets no title here.
    if (k > 0 && o.group != layout.options[k - 1].group) {
      out += "\n";
      const OptionGroup& g = layout.groups[o.group];
      if (g.titled_in_help && !g.title.empty()) out += g.title + ":\n";
    }
    std::string forms = "  " + (o.alias.empty() ? "" : o.alias + ", ") + o.name;
    if (o.value_optional)
      forms += "[=" + o.value_name + "]";
    else if (!o.value_name.empty())
      forms += " " + o.value_name;
    // Pads to the description column, but by at least two blanks. With column 24, "  -j, --jobs N"
    // (14 characters) gets 10; a form of 23 gets 2 and its description starts further right.
    forms += std::string(forms.size() + 2 > layout.column ? 2 : layout.column - forms.size(), ' ');
    size_t start = 0;
    // The test is <= so that an option with an empty help text still gets its line.
    for (bool first = true; start <= o.help.size(); first = false) {
      size_t end = o.help.find('\n', start);
      if (end == std::string::npos) end = o.help.size();
      out += (first ? forms : std::string(layout.column, ' ')) + o.help.substr(start, end - start) +
             "\n";
      start = end + 1;
    }
  }
  return out + layout.tail;
}

bool parse_command_line(
    const OptionLayout& layout, const std::vector<std::string>& args,
    const std::function<bool(int option, const std::string& value, std::string& error)>& take,
    std::string& error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    // A negative number standing as an operand is not exempt: "-5" is looked up as an option
    // unless "--" came before it.
    if (options_ended || word.empty() || word == "-" || word[0] != '-') {
      if (!take(-1, word, error)) return false;
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // "--name=value" is "--name value"; a value given so may start with "-".
    bool attached = false;
    std::string value;
    int k;
    if (word.rfind("--", 0) == 0) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) {
        attached = true;
        value = word.substr(eq + 1);
        // Cut back to the bare name, for the lookup and so that error messages name the option
        // without its value.
        word.resize(eq);
      }
      k = find_long(layout, word);
    } else {
      k = find_short(layout, word);
      if (k >= 0 && word.size() > layout.options[k].alias.size()) {
        attached = true;
        value = word.substr(layout.options[k].alias.size());
        word.resize(layout.options[k].alias.size());
      }
    }
    if (k < 0) {
      error = "unknown option " + word;
      return false;
    }
    const OptionInfo& o = layout.options[k];
    if (o.value_name.empty()) {
      if (attached) {
        error = word + " takes no value";
        return false;
      }
    } else if (o.value_optional && !attached) {
      // The next word is left alone and read as an operand or option of its own; the callback gets
      // an empty value.
      value.clear();
    } else if (!attached) {
      if (i + 1 >= args.size() || looks_like_option(layout, args[i + 1])) {
        error = word + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // Refuses "--name=" and an empty word after the option. Only an optional value that was left
    // out may be empty.
    if (!o.value_name.empty() && value.empty() && !(o.value_optional && !attached)) {
      error = word + " needs a value";
      return false;
    }
    if (!take(k, value, error)) return false;
    if (o.ends_command_line) return true;
  }
  return true;
}

}  // namespace qvex
