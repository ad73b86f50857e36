#include "cli/program_usage.h"

#include <cctype>

#include "cli/batch_options.h"
#include "workspace/workspace.h"

namespace qvex {

const char* const kInterpUsage =
    "usage: qvex-interp [--state FILE] [--fitfunc] SOURCE\n"
    "Runs the main function of an interpreted fit-function SOURCE once.\n"
    "Files the state file names are looked for beside it first.\n"
    "Exit status: 0 done, 1 an error was reported or a file could not be read, 2 bad usage.\n"
    "  --state FILE  read the workspace from the state file FILE and load its data\n"
    "  --fitfunc     then call fitfunc once, as an evaluation does\n"
    "  -h, --help    show this help\n"
    "  --version     show the version\n";

const char* const kWindowUsage =
    "Usage: qvex [FILE]\n"
    "Open the Quorvex window on the state file FILE (default qvex.ini), or on\n"
    "qvex.ini with the data file FILE.\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "FILE is a state file when its name ends in .qvex or .ini or when it holds state\n"
    "file keys, and a data file otherwise. A state file is looked for in the current\n"
    "directory, then in the program's; the state is written back to it when the\n"
    "window is closed.\n"
    "\n"
    "View preferences: $XDG_CONFIG_HOME/quorvex/view.ini (else ~/.config), \"key=value\"\n"
    "lines; classic=true shows the classic window without the later additions.\n";

int window_info_options(int argc, char** argv, const char* version, FILE* out) {
  if (argc != 2) return -1;
  const std::string arg = argv[1];
  if (arg == "--help" || arg == "-h") {
    std::fputs(kWindowUsage, out);
    return 0;
  }
  if (arg == "--version") {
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
  std::vector<std::string> objectives, methods;
  for (int k = 0; k < kObjectiveCount; ++k) objectives.push_back(objective_name(k));
  for (int k = 0; k < kFitMethodCount; ++k) methods.push_back(method_name(k));
  std::vector<ProgramPage> pages;
  pages.push_back({"qvex",
                   "fit model curves to measured data in a window",
                   kWindowUsage,
                   {"qvex.ini\tthe state file read at start and written at exit",
                    "qvex.cfg\tthe window's place and size",
                    "~/.config/quorvex/view.ini\tthe window's view preferences "
                    "(under $XDG_CONFIG_HOME when set; classic=true: the classic window)",
                    "qvexhelp.hlp\tthe help file (the current directory, the program's, "
                    "then share/quorvex)"},
                   {"cp -r /usr/share/quorvex/examples/peaks ~/peaks && cd ~/peaks && qvex\t"
                    "open a copy of an example workspace"},
                   {},
                   {},
                   {}});
  pages.push_back({"qvex-fit",
                   "fit or evaluate a saved Quorvex workspace without a window",
                   kBatchUsage,
                   {"qvex.ini\tthe default state file", "qvex.cfg\tread with the state file"},
                   {"qvex-fit\tfit every parameter of ./qvex.ini",
                    "qvex-fit --vary 2,3 --results fit.txt\tvary P2 and P3, write x, y and the fit",
                    "qvex-fit --evaluate --objective ssd\tthe least-squares error of the "
                    "current parameters"},
                   {{"--objective", objectives}, {"--method", methods}},
                   {{"--plugin-info", "--list-plugins"}},
                   {"--data-list"}});
  pages.push_back({"qvex-interp",
                   "run a Quorvex fit-function source once",
                   kInterpUsage,
                   {},
                   {"qvex-interp --state qvex.ini --fitfunc fitfunc.c\tcheck a source "
                    "against a workspace"},
                   {},
                   {},
                   {}});
  return pages;
}

ParsedUsage parse_usage(const std::string& usage) {
  ParsedUsage out;
  const std::vector<std::string> lines = split_lines(usage);
  size_t i = 0;
  if (i < lines.size() && starts_with_icase(lines[i], "usage: ")) out.synopsis = lines[i++].substr(7);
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

std::string man_page(const ProgramPage& page, const std::string& version,
                     const std::string& date) {
  const ParsedUsage u = parse_usage(page.usage);
  std::string m;
  m += ".\\\" Generated from the program's --help text; do not edit.\n";
  m += ".TH " + upper(page.name) + " 1 \"" + date + "\" \"quorvex " + version +
       "\" \"User Commands\"\n";
  m += ".SH NAME\n" + roff(page.name) + " \\- " + roff(page.summary) + "\n";
  m += ".SH SYNOPSIS\n.B " + roff(page.name) + "\n";
  const size_t after_name = u.synopsis.find(' ');
  if (after_name != std::string::npos) m += roff(u.synopsis.substr(after_name + 1)) + "\n";
  m += ".SH DESCRIPTION\n";
  for (const std::string& line : u.description) m += roff(line) + "\n";
  bool paragraph = true;
  for (const std::string& line : u.trailer) {
    if (line.empty()) {
      paragraph = true;
      continue;
    }
    if (paragraph) m += ".PP\n";
    paragraph = false;
    m += roff(line) + "\n";
  }
  m += ".SH OPTIONS\n";
  for (const UsageOption& o : u.options) {
    if (!o.group.empty()) {
      std::string heading = o.group;
      if (heading.back() == ':') heading.pop_back();
      m += ".SS \"" + roff(heading) + "\"\n";
    }
    m += ".TP\n";
    for (const std::string& alias : o.aliases) m += "\\fB" + roff(alias) + "\\fR, ";
    m += "\\fB" + roff(o.name) + "\\fR";
    if (!o.argument.empty()) m += " \\fI" + roff(o.argument) + "\\fR";
    m += "\n";
    m += roff(o.text) + "\n";
  }
  if (!u.exit_status.empty()) m += ".SH EXIT STATUS\n" + roff(u.exit_status) + "\n";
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
    if (page.name != other) see += std::string(see.empty() ? "" : ",\n") + ".BR " + roff(other) + " (1)";
  m += see + "\n.PP\nThe user guide, share/doc/quorvex/user-guide.md, and the Help command of\n"
           ".BR qvex .\n";
  return m;
}

std::string bash_completion(const ProgramPage& page) {
  const ParsedUsage u = parse_usage(page.usage);
  const std::string fn = shell_name(page.name);
  std::vector<std::string> all, files, values;
  for (const UsageOption& o : u.options) {
    all.insert(all.end(), o.aliases.begin(), o.aliases.end());
    all.push_back(o.name);
    bool file = o.argument == "FILE";
    for (const std::string& f : page.file_options) file |= f == o.name;
    if (file)
      files.push_back(o.name);
    else if (!o.argument.empty())
      values.push_back(o.name);
  }
  std::string s;
  s += "# bash completion for " + page.name + ", generated from its --help text.\n";
  s += fn + "() {\n";
  s += "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n";
  s += "  [ \"$COMP_CWORD\" -gt 0 ] && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  s += "  case \"$prev\" in\n";
  for (const auto& [option, words] : page.choices)
    s += "    " + option + ") COMPREPLY=($(compgen -W '" + join(words) +
         "' -- \"$cur\")); return 0 ;;\n";
  for (const auto& [option, lister] : page.listed)
    s += "    " + option + ") COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" " + lister +
         " 2>/dev/null | cut -f1)\" -- \"$cur\")); return 0 ;;\n";
  std::vector<std::string> free;
  for (const std::string& v : values) {
    bool has_choices = false;
    for (const auto& c : page.choices) has_choices |= c.first == v;
    for (const auto& c : page.listed) has_choices |= c.first == v;
    if (!has_choices) free.push_back(v);
  }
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
