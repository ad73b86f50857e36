#include "persist/state_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "persist/file_io.h"
#include "persist/round_trip.h"
#include "persist/window_settings.h"
#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

namespace fs = std::filesystem;

// How a workspace key's value is read ("%s", "%lf", "%d", "%hd") and written
// ("%s", "%le", "%d", "%d").
enum class Kind { kText, kDouble, kInt, kShort };

struct StateKey {
  const char* key;
  Kind kind;
  const char* default_text = nullptr;  // texts only; options default to FitOptions{}
  std::string Settings::*text = nullptr;
  double FitOptions::*real = nullptr;
  int32_t FitOptions::*integer = nullptr;
  int16_t FitOptions::*small = nullptr;
};

// The workspace keys, in the order in which they are written.
const std::array<StateKey, 16> kStateKeys = {{
    {.key = "data file name ",
     .kind = Kind::kText,
     .default_text = "data.dat",
     .text = &Settings::data_file_name},
    {.key = "output file name ",
     .kind = Kind::kText,
     .default_text = "out.adx",
     .text = &Settings::output_file_name},
    {.key = "fit tolerance ", .kind = Kind::kDouble, .real = &FitOptions::fit_tolerance},
    {.key = "standard deviation ", .kind = Kind::kDouble, .real = &FitOptions::standard_deviation},
    {.key = "param update ", .kind = Kind::kInt, .integer = &FitOptions::param_update},
    {.key = "graph update ", .kind = Kind::kInt, .integer = &FitOptions::graph_update},
    {.key = "max no iterations ", .kind = Kind::kInt, .integer = &FitOptions::max_no_iterations},
    {.key = "fit connect points ", .kind = Kind::kShort, .small = &FitOptions::fit_connect_points},
    {.key = "data connect points ",
     .kind = Kind::kShort,
     .small = &FitOptions::data_connect_points},
    {.key = "fit include colour ", .kind = Kind::kShort, .small = &FitOptions::fit_include_colour},
    {.key = "fit exclude colour ", .kind = Kind::kShort, .small = &FitOptions::fit_exclude_colour},
    {.key = "data colour ", .kind = Kind::kShort, .small = &FitOptions::data_colour},
    {.key = "residual type ", .kind = Kind::kShort, .small = &FitOptions::residual_type},
    {.key = "standard deviation column ",
     .kind = Kind::kInt,
     .integer = &FitOptions::std_dev_column},
    {.key = "x-axis log ", .kind = Kind::kShort, .small = &FitOptions::x_axis_log},
    {.key = "y-axis log ", .kind = Kind::kShort, .small = &FitOptions::y_axis_log},
}};

// The minimiser: written only into a file that has the line already or for a
// method other than the simplex, so that the files of workspaces that never
// chose one stay as they were.
constexpr const char* kFitMethodKey = "fit method ";
constexpr const char* kFitMethodDefault = "0";
constexpr const char* kLastOptionKey = "y-axis log ";

// The plot's axis titles: written only when set or when the file has the
// line, so that the files of workspaces without them stay as they were.
constexpr const char* kXTitleKey = "x axis title ";
constexpr const char* kYTitleKey = "y axis title ";

// The column choice: written only when chosen, and removed when cleared, so
// that the files of workspaces that never chose columns stay as they were.
struct ColumnKey {
  const char* key;
  std::string FitOptions::*text;
};
const std::array<ColumnKey, 3> kColumnKeys = {{
    {"x column ", &FitOptions::x_column},
    {"y column ", &FitOptions::y_column},
    {"extra columns ", &FitOptions::extra_columns},
}};

constexpr const char* kInterpretedKey = "interp function file name ";
constexpr const char* kPluginKey = "custom dll file name ";
constexpr const char* kInterpretedDefault = "fitfunc.c";
constexpr const char* kPluginDefault = "fitfunc.dll";

constexpr const char* kExcludeStem = "exclude zone ";
constexpr const char* kIncludeStem = "include zone ";
constexpr const char* kParameterStem = "parameter ";
constexpr const char* kIncrementStem = "increment ";
constexpr const char* kLowerStem = "lower limit ";
constexpr const char* kUpperStem = "upper limit ";

std::string numbered(const char* stem, long n) {
  return std::string(stem) + format_text("%ld ", n);
}

std::string format_int(int v) {
  return format_text("%d", v);
}

// ---- reading ----

// A missing key leaves the option at its FitOptions default.
void read_option(Settings& settings, const KeyedLines& lines, const StateKey& k) {
  static const FitOptions kDefaults;
  FitOptions& o = settings.options;
  switch (k.kind) {
    case Kind::kText:
      lookup_text(lines, k.key, settings.*k.text, k.default_text);
      break;
    case Kind::kDouble:
      if (!lookup_double(lines, k.key, o.*k.real, "")) o.*k.real = kDefaults.*k.real;
      break;
    case Kind::kInt:
      if (!lookup_int(lines, k.key, o.*k.integer, "")) o.*k.integer = kDefaults.*k.integer;
      break;
    case Kind::kShort:
      if (!lookup_short(lines, k.key, o.*k.small, "")) o.*k.small = kDefaults.*k.small;
      break;
  }
}

// The reader mends the options a fit relies on: a tolerance that is not above 0
// becomes the default, an update interval or iteration limit below 1 becomes 1.
// The others stay as the file has them; residual type and colours are checked
// where they are used.
void correct_options(FitOptions& o) {
  static const FitOptions kDefaults;
  for (const OptionProblem& problem : validate_fit_options(o)) {
    switch (problem.field) {
      case OptionField::kFitTolerance:
        o.fit_tolerance = kDefaults.fit_tolerance;
        break;
      case OptionField::kParamUpdate:
        o.param_update = 1;
        break;
      case OptionField::kGraphUpdate:
        o.graph_update = 1;
        break;
      case OptionField::kMaxNoIterations:
        o.max_no_iterations = 1;
        break;
      case OptionField::kFitMethod:
        o.fit_method = kDefaults.fit_method;
        break;
      case OptionField::kResidualType:
      case OptionField::kDataColour:
      case OptionField::kFitIncludeColour:
      case OptionField::kFitExcludeColour:
        break;
    }
  }
}

void read_fit_function(Settings& settings, const KeyedLines& lines) {
  if (lookup_text(lines, kInterpretedKey, settings.function_file_name, kInterpretedDefault)) {
    settings.fitfn_kind = FITFN_INTERPRETED;
    return;
  }
  lookup_text(lines, kPluginKey, settings.function_file_name, kPluginDefault);
  settings.fitfn_kind = FITFN_PLUGIN;
}

// Regions are numbered from 0 without gaps; one number holds one region of either kind.
Status read_regions(Ring& region_ring, const KeyedLines& lines) {
  for (long z = 0; z <= INT32_MAX; ++z) {
    std::string text;
    bool include = false;
    if (!lookup_text(lines, numbered(kExcludeStem, z), text, "")) {
      if (!lookup_text(lines, numbered(kIncludeStem, z), text, "")) break;
      include = true;
    }
    Status s = region_ring.ring_add_item(text);
    if (!s.ok()) return s;
    region_ring.current()->mark = include ? 1 : 0;
  }
  return Status::success();
}

// Parameters 1, 2, ... up to the first missing number. The comment of a parameter
// line, " //" and all, becomes its label.
Status read_parameters(ParamTable& p, const KeyedLines& lines) {
  int count = 0;
  for (int i = 1; i <= MAX_PARAMS; ++i) {
    std::optional<KeyValue> line = lines.lookup(numbered(kParameterStem, i));
    if (!line) break;
    convert_double(line->value, p.value[i]);
    if (!line->comment.empty()) p.label[i] = line->comment;
    std::string text = format_double("%-15g ", p.value[i]);
    if (p.label[i]) text.append(" ").append(*p.label[i]);
    Status s;
    ListItem* item = p.param_list.append(text, &s);
    if (item == nullptr) return s;
    item->number = static_cast<uint32_t>(i);
    item->mark = 0;

    if (!lookup_double(lines, numbered(kIncrementStem, i), p.increment[i], "")) {
      p.increment[i] = p.value[i] / 3.0;
      if (p.increment[i] == 0.0) p.increment[i] = 1.0;
    }
    lookup_double(lines, numbered(kLowerStem, i), p.lower_limit[i], "-1e+307");
    lookup_double(lines, numbered(kUpperStem, i), p.upper_limit[i], "1e+307");
    p.marks.value_ref[i] = &p.value[i];
    count = i;
  }
  p.nparams = count;
  return Status::success();
}

// ---- writing ----

// A file name as a state file in `folder` (absolute, normal; empty: names as
// they are) stores it: a path inside the folder relative to it, so that the
// folder can be moved or shared; any other name as given. A relative name
// without a folder part is a plug-in's bare name when `bare_is_kept`, searched
// for rather than opened, and stays as it is.
std::string stored_name(const std::string& name, const fs::path& folder, bool bare_is_kept) {
  if (folder.empty() || name.empty()) return name;
  const fs::path given(name);
  if (bare_is_kept && given.is_relative() && name.find('/') == std::string::npos) return name;
  std::error_code ec;
  const fs::path path = fs::absolute(given, ec).lexically_normal();
  if (ec) return name;
  const fs::path rel = path.lexically_relative(folder);
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == "." || !rel.has_filename())
    return name;
  // a relative name that already names the file from the folder stays byte for byte
  if (given.is_relative() && fs::path(name).lexically_normal() == rel) return name;
  return rel.generic_string();
}

// The folder whose files the names are stored relative to: the state file's,
// when every file the lines go to lies in it (no copy in "qvex.ini" of the
// current folder, or the state file is in the current folder); else none.
std::string names_folder(const std::string& state_file, DefaultCopy copy) {
  std::string folder = fs::path(state_file).parent_path().string();
  if (folder.empty()) folder = ".";
  if (copy == DefaultCopy::kSkip || state_file == kDefaultStateFile) return folder;
  std::error_code ec;
  fs::path here = fs::absolute(".", ec).lexically_normal();
  fs::path there = fs::absolute(folder, ec).lexically_normal();
  if (ec) return {};
  if (!here.has_filename()) here = here.parent_path();
  if (!there.has_filename()) there = there.parent_path();
  return here == there ? folder : std::string();
}

std::string option_text(const Settings& settings, const StateKey& k, const fs::path& folder) {
  const FitOptions& o = settings.options;
  switch (k.kind) {
    case Kind::kText:
      return stored_name(settings.*k.text, folder, false);
    case Kind::kDouble:
      return round_trip_text("%le", o.*k.real);
    case Kind::kInt:
      return format_int(o.*k.integer);
    case Kind::kShort:
      return format_int(o.*k.small);
  }
  return {};
}

// Exactly one of the two function keys remains; a change of kind keeps the line's place.
void set_fit_function(const Settings& settings, KeyedLines& lines, const fs::path& folder) {
  const bool plugin = settings.fitfn_kind == FITFN_PLUGIN;
  const char* keep = plugin ? kPluginKey : kInterpretedKey;
  const char* drop = plugin ? kInterpretedKey : kPluginKey;
  const std::string name = stored_name(settings.function_file_name, folder, plugin);
  ListItem* old = lines.find(drop);
  if (lines.find(keep) == nullptr && old != nullptr)
    lines.replace(old, keep, name);
  else
    lines.set(keep, name);
  lines.remove_all(drop);
}

// Region z goes where a line of number z stood (of either kind), else after region
// z - 1, so that the regions keep their place in the file from one write to the next.
// Lines of a number that no region has any more are removed, up to the first number
// that the file does not hold.
void set_regions(const Ring& region_ring, KeyedLines& lines) {
  long z = 0;
  ListItem* previous = nullptr;
  if (RingItem* newest = region_ring.current()) {
    for (RingItem* r = newest->next;; r = r->next, ++z) {
      const std::string key = numbered(r->mark ? kIncludeStem : kExcludeStem, z);
      const std::string other = numbered(r->mark ? kExcludeStem : kIncludeStem, z);
      ListItem* line = lines.find(key);
      ListItem* other_line = lines.find(other);
      if (line == nullptr && other_line != nullptr) {
        lines.replace(other_line, key, r->text);
        line = other_line;
      } else {
        line = lines.set(key, r->text, previous);
      }
      lines.remove_duplicates(key);
      lines.remove_all(other);
      previous = line;
      if (r == newest) break;
    }
    ++z;
  }
  for (; z <= INT32_MAX; ++z) {
    int removed = lines.remove_all(numbered(kExcludeStem, z));
    removed += lines.remove_all(numbered(kIncludeStem, z));
    if (removed == 0) break;
  }
}

std::string parameter_text(const ParamTable& p, int i) {
  std::string text = round_trip_text("%-11g", p.value[i]);
  if (p.label[i]) text.append(" ").append(*p.label[i]);
  return text;
}

// The four keys of each parameter, a missing key placed after the one before it.
void set_parameters(const ParamTable& p, KeyedLines& lines) {
  const int n = std::clamp(p.nparams, 0, MAX_PARAMS);
  ListItem* previous = nullptr;
  for (int i = 1; i <= n; ++i) {
    previous = lines.set(numbered(kParameterStem, i), parameter_text(p, i), previous);
    previous =
        lines.set(numbered(kIncrementStem, i), round_trip_text("%-11g", p.increment[i]), previous);
    previous =
        lines.set(numbered(kLowerStem, i), round_trip_text("%-11g", p.lower_limit[i]), previous);
    previous =
        lines.set(numbered(kUpperStem, i), round_trip_text("%-11g", p.upper_limit[i]), previous);
  }
  // Every line of a parameter that is gone, so that none comes back on reading.
  for (int i = n + 1; i <= MAX_PARAMS; ++i)
    for (const char* stem : {kParameterStem, kIncrementStem, kLowerStem, kUpperStem})
      lines.remove_all(numbered(stem, i));
}

bool write_lines(const std::string& file, KeyedLines& lines) {
  return replace_file(file, [&](FILE* f) { return write_text_file(lines.lines(), f).ok(); });
}

}  // namespace

KeySet state_keys() {
  KeySet keys;
  for (const StateKey& k : kStateKeys) keys.plain.emplace_back(k.key);
  keys.plain.emplace_back(kFitMethodKey);
  keys.plain.emplace_back(kXTitleKey);
  keys.plain.emplace_back(kYTitleKey);
  for (const ColumnKey& k : kColumnKeys) keys.plain.emplace_back(k.key);
  keys.plain.emplace_back(kInterpretedKey);
  keys.plain.emplace_back(kPluginKey);
  for (const char* stem :
       {kExcludeStem, kIncludeStem, kParameterStem, kIncrementStem, kLowerStem, kUpperStem})
    keys.numbered.emplace_back(stem);
  return keys;
}

FitOptions uncorrected_options(const KeyedLines& lines, std::vector<std::string>* unconverted) {
  FitOptions o;
  for (const StateKey& k : kStateKeys) {
    if (k.kind == Kind::kText) continue;
    std::optional<KeyValue> line = lines.lookup(k.key);
    if (!line) continue;
    bool converted = k.kind == Kind::kDouble ? convert_double(line->value, o.*k.real)
                     : k.kind == Kind::kInt  ? convert_int(line->value, o.*k.integer)
                                             : convert_short(line->value, o.*k.small);
    if (!converted && unconverted != nullptr) unconverted->emplace_back(k.key);
  }
  if (std::optional<KeyValue> line = lines.lookup(kFitMethodKey))
    if (!convert_short(line->value, o.fit_method) && unconverted != nullptr)
      unconverted->emplace_back(kFitMethodKey);
  return o;
}

Status apply_state_keys(StateParts parts, const KeyedLines& lines) {
  for (const StateKey& k : kStateKeys) read_option(parts.settings, lines, k);
  lookup_short(lines, kFitMethodKey, parts.settings.options.fit_method, kFitMethodDefault);
  lookup_text(lines, kXTitleKey, parts.settings.x_axis_title, "");
  lookup_text(lines, kYTitleKey, parts.settings.y_axis_title, "");
  for (const ColumnKey& k : kColumnKeys)
    lookup_text(lines, k.key, parts.settings.options.*k.text, "");
  correct_options(parts.settings.options);
  read_fit_function(parts.settings, lines);
  Status s = read_regions(parts.region_ring, lines);
  if (!s.ok()) return s;
  return read_parameters(parts.params, lines);
}

void set_state_keys(ConstStateParts parts, KeyedLines& lines, const std::string& names_folder) {
  fs::path folder;
  if (!names_folder.empty()) {
    std::error_code ec;
    folder = fs::absolute(fs::path(names_folder), ec).lexically_normal();
    if (ec) folder.clear();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  }
  for (const StateKey& k : kStateKeys) lines.set(k.key, option_text(parts.settings, k, folder));
  if (parts.settings.options.fit_method != FIT_METHOD_SIMPLEX ||
      lines.find(kFitMethodKey) != nullptr)
    lines.set(kFitMethodKey, format_int(parts.settings.options.fit_method),
              lines.find(kLastOptionKey));
  for (const auto& [key, title] : {std::pair{kXTitleKey, &parts.settings.x_axis_title},
                                   std::pair{kYTitleKey, &parts.settings.y_axis_title}})
    if (!title->empty() || lines.find(key) != nullptr)
      lines.set(key, *title, lines.find(kLastOptionKey));
  ListItem* previous = lines.find(kFitMethodKey);
  if (previous == nullptr) previous = lines.find(kLastOptionKey);
  for (const ColumnKey& k : kColumnKeys) {
    const std::string& value = parts.settings.options.*k.text;
    if (value.empty()) {
      lines.remove_all(k.key);
    } else {
      previous = lines.set(k.key, value, previous);
    }
  }
  set_fit_function(parts.settings, lines, folder);
  set_regions(parts.region_ring, lines);
  set_parameters(parts.params, lines);
}

Status read_state(StateParts parts, const std::string& settings_file, const std::string& state_file,
                  const std::string& program_dir) {
  for (auto& label : parts.params.label) label.reset();
  Status s = read_window_settings(parts.settings.placement, settings_file, program_dir);
  if (!s.ok()) return s;
  std::string message;
  std::optional<TextList> text = read_keyed_file(state_file, program_dir, message);
  if (!text) return Status::failure(message);
  KeyedLines lines(state_keys());
  lines.assign(std::move(*text));
  return apply_state_keys(parts, lines);
}

Status write_state(ConstStateParts parts, const std::string& settings_file,
                   const std::string& state_file, const std::string& program_dir,
                   DefaultCopy copy) {
  Status s = write_window_settings(parts.settings.placement, settings_file, program_dir);
  if (!s.ok()) return Status::failure(s.message, kSettingsWriteFailed);
  const Status state_failed =
      Status::failure("unable to write to " + state_file, kStateWriteFailed);

  std::string message;
  std::optional<TextList> text = read_keyed_file(state_file, program_dir, message);
  if (!text) return state_failed;
  KeyedLines lines(state_keys());
  lines.assign(std::move(*text));
  set_state_keys(parts, lines, names_folder(state_file, copy));

  const bool state_written = write_lines(state_file, lines);
  Status result;
  if (copy == DefaultCopy::kWrite && state_file != kDefaultStateFile &&
      !write_lines(kDefaultStateFile, lines))
    result = Status::failure(std::string("unable to write to ") + kDefaultStateFile,
                             kDefaultCopyWriteFailed);
  if (!state_written) result = state_failed;
  return result;
}

}  // namespace qvex
