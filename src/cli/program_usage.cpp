#include "cli/program_usage.h"

#include <cctype>

#include "cli/batch_options.h"
#include "cli/interp_run.h"
#include "cli/option_table.h"
#include "workspace/workspace.h"

namespace qvex {

namespace {

struct WindowOptions {
  bool help = false;
  bool version = false;
};

// The window reads its command line itself (a state or data file, and the
// windowing system's own options); the table gives its --help and its page.
OptionTable<WindowOptions> make_window_table() {
  OptionLayout layout;
  layout.program = "qvex";
  layout.head =
      "Usage: qvex [FILE]\n"
      "Open the Quorvex window on the state file FILE (default qvex.ini), or on\n"
      "qvex.ini with the data file FILE.\n"
      "\n";
  layout.tail =
      "\n"
      "FILE is a data file when its name does not end in .qvex or .ini, it holds no\n"
      "state file keys and a line of it starts with a number; anything else (also a\n"
      "file that does not exist yet) is the state file. A state file is looked for in\n"
      "the current directory, then in the program's; the state is written back to it\n"
      "when the window is closed.\n"
      "\n"
      "View preferences: $XDG_CONFIG_HOME/quorvex/view.ini (else ~/.config), \"key=value\"\n"
      "lines; classic=true shows the classic window without the later additions,\n"
      "axes=false the plot without its frame and axes, grid=true a grid under it.\n";
  OptionTable<WindowOptions> t(
      std::move(layout), [](WindowOptions&, const std::string&, std::string&) { return false; });
  t.add({"--help", "-h", "", 0, "show this help and exit"}, set_flag(&WindowOptions::help));
  t.add({"--version", "", "", 0, "show the version and exit"}, set_flag(&WindowOptions::version));
  return t;
}

const OptionTable<WindowOptions>& window_table() {
  static const OptionTable<WindowOptions> t = make_window_table();
  return t;
}

const std::string& window_usage() {
  static const std::string text = usage_text(window_table().layout());
  return text;
}

}  // namespace

const char* const kWindowUsage = window_usage().c_str();

int window_info_options(int argc, char** argv, const char* version, FILE* out) {
  if (argc != 2) return -1;
  WindowOptions o;
  std::string error;
  if (!window_table().parse({argv[1]}, o, error)) return -1;
  if (o.help) {
    std::fputs(kWindowUsage, out);
    return 0;
  }
  if (o.version) {
    std::fprintf(out, "qvex %s\n", version);
    return 0;
  }
  return -1;
}

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

bool starts_with_icase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Roff takes a leading "." or "'" as a request and "\" as an escape; "-" is
// written "\-" so that options stay plain minus signs.
std::string roff(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\\')
      out += "\\e";
    else if (ch == '-')
      out += "\\-";
    else
      out.push_back(ch);
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

std::string shell_name(const std::string& program) {
  std::string out = "_";
  for (char ch : program) out.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
  return out;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::vector<ProgramPage> program_pages() {
  std::vector<ProgramPage> pages;
  pages.push_back({"qvex",
                   "fit model curves to measured data in a window",
                   kWindowUsage,
                   &window_table().layout(),
                   {"qvex.ini\tthe state file read at start and written at exit",
                    "qvex.cfg\tthe window's place and size",
                    "~/.config/quorvex/view.ini\tthe window's view preferences "
                    "(under $XDG_CONFIG_HOME when set; classic=true: the classic window)",
                    "qvexhelp.hlp\tthe help file (the current directory, the program's, "
                    "then share/quorvex)"},
                   {"cp -r /usr/local/share/quorvex/examples/peaks ~/peaks && cd ~/peaks && qvex\t"
                    "open a copy of an example workspace"}});
  pages.push_back({"qvex-fit",
                   "fit or evaluate a saved Quorvex workspace without a window",
                   kBatchUsage,
                   &batch_option_layout(),
                   {"qvex.ini\tthe default state file", "qvex.cfg\tread with the state file"},
                   {"qvex-fit\tfit every parameter of ./qvex.ini",
                    "qvex-fit --vary 2,3 --results fit.txt\tvary P2 and P3, write x, y and the fit",
                    "qvex-fit --evaluate --objective ssd\tthe least-squares error of the "
                    "current parameters"}});
  pages.push_back({"qvex-interp",
                   "run a Quorvex fit-function source once",
                   kInterpUsage,
                   &interp_option_layout(),
                   {},
                   {"qvex-interp --state qvex.ini --fitfunc fitfunc.c\tcheck a source "
                    "against a workspace"}});
  return pages;
}

ParsedUsage parse_usage(const std::string& usage) {
  ParsedUsage out;
  const std::vector<std::string> lines = split_lines(usage);
  size_t i = 0;
  if (i < lines.size() && starts_with_icase(lines[i], "usage: "))
    out.synopsis = lines[i++].substr(7);
  std::string group;
  bool grouped = false;
  auto exit_line = [&](const std::string& line) {
    if (!starts_with_icase(line, "exit status:")) return false;
    out.exit_status = trim(line.substr(12));
    return true;
  };
  for (; i < lines.size() && lines[i].compare(0, 3, "  -") != 0; ++i)
    if (!trim(lines[i]).empty() && !exit_line(lines[i])) out.description.push_back(trim(lines[i]));
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 3, "  -") == 0) {
      // The option and its argument end at the first run of two blanks; short
      // forms come first, separated by ", ".
      const std::string body = line.substr(2);
      const size_t gap = body.find("  ");
      std::string forms = body.substr(0, gap);
      UsageOption option;
      for (size_t comma; (comma = forms.find(", ")) != std::string::npos;) {
        option.aliases.push_back(forms.substr(0, comma));
        forms = forms.substr(comma + 2);
      }
      const size_t blank = forms.find(' ');
      option.name = forms.substr(0, blank);
      if (blank != std::string::npos) option.argument = trim(forms.substr(blank + 1));
      // "--profile[=LIST]": a value that may be left out, given attached
      if (const size_t open = option.name.find("[=");
          open != std::string::npos && option.name.back() == ']') {
        option.argument = option.name.substr(open + 2, option.name.size() - open - 3);
        option.name.resize(open);
      }
      if (gap != std::string::npos) option.text = trim(body.substr(gap));
      option.group = group;
      if (!group.empty()) grouped = group != "Other options:";
      group.clear();
      out.options.push_back(option);
    } else if (line.size() > 3 && line.compare(0, 3, "   ") == 0 && !out.options.empty() &&
               out.trailer.empty()) {
      out.options.back().text += " " + trim(line);
    } else if (exit_line(line)) {
    } else if (trim(line).empty() && grouped && i + 1 < lines.size() &&
               lines[i + 1].compare(0, 3, "  -") == 0) {
      // a blank line ends a group: the options after it are the others
      group = "Other options:";
      grouped = false;
    } else if (!trim(line).empty() && i + 1 < lines.size() &&
               lines[i + 1].compare(0, 3, "  -") == 0 && !out.options.empty()) {
      // a line between options that heads the ones below it
      group = trim(line);
    } else if (!trim(line).empty()) {
      out.trailer.push_back(trim(line));
    } else if (!out.trailer.empty() && !out.trailer.back().empty()) {
      out.trailer.push_back("");
    }
  }
  while (!out.trailer.empty() && out.trailer.back().empty()) out.trailer.pop_back();
  return out;
}

std::string man_page(const ProgramPage& page, const std::string& version, const std::string& date) {
  const OptionLayout& layout = *page.options;
  // The prose of --help: the usage line and the description above the options,
  // paragraphs below them, and the exit status line in either.
  std::string synopsis, exit_status;
  std::vector<std::string> description, trailer;
  const std::vector<std::string> head = split_lines(layout.head);
  for (size_t i = 0; i < head.size(); ++i) {
    const std::string line = trim(head[i]);
    if (i == 0 && starts_with_icase(line, "usage: "))
      synopsis = line.substr(7);
    else if (starts_with_icase(line, "exit status:"))
      exit_status = trim(line.substr(12));
    else if (!line.empty())
      description.push_back(line);
  }
  for (const std::string& raw : split_lines(layout.tail)) {
    const std::string line = trim(raw);
    if (starts_with_icase(line, "exit status:"))
      exit_status = trim(line.substr(12));
    else if (!line.empty())
      trailer.push_back(line);
    else if (!trailer.empty() && !trailer.back().empty())
      trailer.push_back("");
  }
  std::string m;
  m += ".\\\" Generated from the program's option table; do not edit.\n";
  m += ".TH " + upper(page.name) + " 1 \"" + date + "\" \"quorvex " + version +
       "\" \"User Commands\"\n";
  m += ".SH NAME\n" + roff(page.name) + " \\- " + roff(page.summary) + "\n";
  m += ".SH SYNOPSIS\n.B " + roff(page.name) + "\n";
  const size_t after_name = synopsis.find(' ');
  if (after_name != std::string::npos) m += roff(synopsis.substr(after_name + 1)) + "\n";
  m += ".SH DESCRIPTION\n";
  for (const std::string& line : description) m += roff(line) + "\n";
  bool paragraph = true;
  for (const std::string& line : trailer) {
    if (line.empty()) {
      paragraph = true;
      continue;
    }
    if (paragraph) m += ".PP\n";
    paragraph = false;
    m += roff(line) + "\n";
  }
  m += ".SH OPTIONS\n";
  for (size_t k = 0; k < layout.options.size(); ++k) {
    const OptionInfo& o = layout.options[k];
    const std::string& heading = layout.groups[o.group].title;
    if ((k == 0 || o.group != layout.options[k - 1].group) && !heading.empty())
      m += ".SS \"" + roff(heading) + "\"\n";
    m += ".TP\n";
    if (!o.alias.empty()) m += "\\fB" + roff(o.alias) + "\\fR, ";
    m += "\\fB" + roff(o.name) + "\\fR";
    if (o.value_optional)
      m += "[=\\fI" + roff(o.value_name) + "\\fR]";
    else if (!o.value_name.empty())
      m += " \\fI" + roff(o.value_name) + "\\fR";
    m += "\n";
    std::string text = o.help;
    for (char& ch : text)
      if (ch == '\n') ch = ' ';
    m += roff(text) + "\n";
  }
  if (!exit_status.empty()) m += ".SH EXIT STATUS\n" + roff(exit_status) + "\n";
  auto table = [&](const char* title, const std::vector<std::string>& rows, bool bold) {
    if (rows.empty()) return;
    m += std::string(".SH ") + title + "\n";
    for (const std::string& row : rows) {
      const size_t tab = row.find('\t');
      m += ".TP\n" + std::string(bold ? ".B " : "") + roff(row.substr(0, tab)) + "\n";
      if (tab != std::string::npos) m += roff(row.substr(tab + 1)) + "\n";
    }
  };
  table("FILES", page.files, false);
  table("EXAMPLES", page.examples, true);
  m += ".SH SEE ALSO\n";
  std::string see;
  for (const char* other : {"qvex", "qvex-fit", "qvex-interp"})
    if (page.name != other)
      see += std::string(see.empty() ? "" : ",\n") + ".BR " + roff(other) + " (1)";
  m += see +
       "\n.PP\nThe user guide, share/doc/quorvex/user-guide.md, and the Help command of\n"
       ".BR qvex .\n";
  return m;
}

std::string bash_completion(const ProgramPage& page) {
  const OptionLayout& layout = *page.options;
  const std::string fn = shell_name(page.name);
  // The words after which an option's value comes: its name and its alias.
  auto forms = [](const OptionInfo& o) { return o.name + (o.alias.empty() ? "" : "|" + o.alias); };
  std::vector<std::string> all, files, free;
  for (const OptionInfo& o : layout.options) {
    if (!o.alias.empty()) all.push_back(o.alias);
    all.push_back(o.name);
    if (o.file)
      files.push_back(forms(o));
    else if (!o.value_name.empty() && !o.value_optional && o.choices.empty() && o.listed_by.empty())
      free.push_back(forms(o));
  }
  std::string s;
  s += "# bash completion for " + page.name + ", generated from its option table.\n";
  s += fn + "() {\n";
  s += "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n";
  s += "  [ \"$COMP_CWORD\" -gt 0 ] && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  s += "  case \"$prev\" in\n";
  for (const OptionInfo& o : layout.options)
    if (!o.choices.empty())
      s += "    " + forms(o) + ") COMPREPLY=($(compgen -W '" + join(o.choices) +
           "' -- \"$cur\")); return 0 ;;\n";
  for (const OptionInfo& o : layout.options)
    if (!o.listed_by.empty())
      s += "    " + forms(o) + ") COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" " + o.listed_by +
           " 2>/dev/null | cut -f1)\" -- \"$cur\")); return 0 ;;\n";
  std::string file_list, free_list;
  for (const std::string& f : files) file_list += (file_list.empty() ? "" : "|") + f;
  for (const std::string& f : free) free_list += (free_list.empty() ? "" : "|") + f;
  if (!file_list.empty())
    s += "    " + file_list + ") COMPREPLY=($(compgen -f -- \"$cur\")); return 0 ;;\n";
  if (!free_list.empty()) s += "    " + free_list + ") COMPREPLY=(); return 0 ;;\n";
  s += "  esac\n";
  s += "  if [[ \"$cur\" == -* ]]; then\n";
  s += "    COMPREPLY=($(compgen -W '" + join(all) + "' -- \"$cur\"))\n";
  s += "  else\n";
  s += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  s += "  fi\n";
  s += "}\n";
  s += "complete -o filenames -F " + fn + " " + page.name + "\n";
  return s;
}

}  // namespace qvex
