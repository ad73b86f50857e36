#include "workspace/data_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// The file is read twice in blocks of this size: once to count the numeric
// lines and the first one's words, once to convert them straight into the data
// set's columns. A line longer than a block makes the buffer grow to hold it.
constexpr size_t kBlock = size_t{1} << 20;

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Numbers are separated by blanks, tabs and commas (a tab is a run of blanks,
// and a comma in a numeric line is one).
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

bool starts_number(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

// The lines of a file, read in large blocks. Each line is handed out as a C
// string in the buffer itself: its line feed (or the byte after the last line)
// is overwritten by a NUL, so a NUL byte inside the line ends its text.
class BlockLines {
 public:
  explicit BlockLines(FILE* file) : file_(file) {}

  // Starts again at the beginning of the file.
  bool rewind() {
    pos_ = len_ = scanned_ = 0;
    eof_ = false;
    std::clearerr(file_);
    return std::fseek(file_, 0, SEEK_SET) == 0;
  }

  // The next line's text; null at the end of the file. `end` is set to the
  // NUL written after it. Throws std::bad_alloc when a line does not fit in memory.
  char* next(const char*& end) {
    for (;;) {
      char* start = buf_.data() + pos_;
      size_t avail = len_ - pos_;
      char* nl = avail > scanned_
                     ? static_cast<char*>(std::memchr(start + scanned_, '\n', avail - scanned_))
                     : nullptr;
      if (nl != nullptr) {
        *nl = '\0';
        end = nl;
        pos_ = static_cast<size_t>(nl - buf_.data()) + 1;
        scanned_ = 0;
        return start;
      }
      scanned_ = avail;
      if (eof_) {
        if (avail == 0) return nullptr;
        start[avail] = '\0';  // the buffer keeps one byte beyond the data for this
        end = start + avail;
        pos_ = len_;
        scanned_ = 0;
        return start;
      }
      fill();
    }
  }

  // A read error, as opposed to the end of the file.
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  // Moves the unfinished line to the front and reads the next block behind it.
  void fill() {
    if (buf_.empty()) buf_.resize(kBlock + 1);
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
      len_ -= pos_;
      pos_ = 0;
    }
    if (buf_.size() - 1 - len_ < kBlock / 2) buf_.resize(2 * (buf_.size() - 1) + 1);
    size_t n = std::fread(buf_.data() + len_, 1, buf_.size() - 1 - len_, file_);
    len_ += n;
    if (n == 0) eof_ = true;
  }

  FILE* file_;
  std::vector<char> buf_;
  size_t pos_ = 0;      // start of the next line
  size_t len_ = 0;      // bytes of the file in the buffer
  size_t scanned_ = 0;  // bytes after pos_ known to hold no line feed
  bool eof_ = false;
};

// Where the numbers of a line start (after its leading white space), or null
// when the line is blank or a header line.
const char* numeric_start(const char* line) {
  while (is_white(*line)) ++line;
  return starts_number(*line) ? line : nullptr;
}

// Words are runs of characters other than white space and commas.
size_t count_words(const char* p) {
  size_t n = 0;
  bool in_word = false;
  for (; *p; ++p) {
    bool w = !is_white(*p) && *p != ',';
    if (w && !in_word) ++n;
    in_word = w;
  }
  return n;
}

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Exact powers of ten as doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;

// The quick conversion of the plain decimal forms: [sign] digits [. digits]
// [e|E [sign] digits] whose significant digits make an integer w of at most 2^53
// and whose decimal exponent e lies within 22 of zero. Both w and 10^|e| are
// then exact doubles, so the one correctly rounded multiplication or division
// gives the correctly rounded result, the value strtod gives. Returns the end
// of the number, or null for any other form (the caller converts those). The
// text ends at a NUL.
const char* convert_plain_decimal(const char* p, double& v) {
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return nullptr;
  uint64_t w = 0;
  int significant = 0;
  int exponent = 0;
  bool any_digit = false;
  for (; is_digit(*p); ++p) {
    any_digit = true;
    if (w == 0 && *p == '0') continue;
    if (++significant > 19) return nullptr;
    w = w * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) {
      any_digit = true;
      if (--exponent < -100000) return nullptr;
      if (w == 0 && *p == '0') continue;
      if (++significant > 19) return nullptr;
      w = w * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (!any_digit) return nullptr;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool exp_negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    if (is_digit(*q)) {  // otherwise the 'e' is not part of the number
      int x = 0;
      for (; is_digit(*q); ++q) {
        if (x > 100000) return nullptr;
        x = x * 10 + (*q - '0');
      }
      exponent += exp_negative ? -x : x;
      p = q;
    }
  }
  if (w == 0) {
    v = negative ? -0.0 : 0.0;
    return p;
  }
  if (w > (uint64_t{1} << 53) || exponent < -kMaxExactPow10 || exponent > kMaxExactPow10)
    return nullptr;
  double d = static_cast<double>(w);
  d = exponent < 0 ? d / kPow10[-exponent] : d * kPow10[exponent];
  v = negative ? -d : d;
  return p;
}

// Converts the number of the word at p as "%lf" would (strtod's grammar and
// rounding), on the line's text from p to its end. The common decimal forms
// take the quick correctly rounded path; hexadecimal forms, results out of
// range and anything else go to strtod. Returns where the word's scan for the
// next separator may resume (the end of the number when no blank can lie
// within it, else p), or null when nothing converts.
const char* convert_number(const char* p, const char* line_end, double& v) {
  const char* q = p;
  if (is_white(*q)) {
    // a word that starts with a carriage return, form feed or vertical tab:
    // strtod skips it and every blank, tab and comma after it
    while (is_white(*q) || *q == ',') ++q;
    char* end = nullptr;
    v = std::strtod(q, &end);
    return end != q ? p : nullptr;
  }
  if (const char* number_end = convert_plain_decimal(p, v)) return number_end;
  if (*q == '+' && q[1] != '+' && q[1] != '-') ++q;
  const char* digits = *q == '-' ? q + 1 : q;
  if (!(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
    auto [ptr, ec] = std::from_chars(q, line_end, v);
    if (ec == std::errc() && ptr != q) return ptr;
  }
  char* end = nullptr;
  v = std::strtod(p, &end);
  return end != p ? p : nullptr;
}

// What one row left at 0.0, and whether a cell read as not-a-number.
struct RowNotes {
  size_t bad_cells = 0;  // words that did not convert
  bool short_row = false;
  bool nan_cell = false;
};

// Reads the numbers of one line into point i of the columns `values` (column k
// at values[k*rows]), starting at column k. A cell of a row that ends early
// stays 0.0, and so does a cell whose word does not convert as a number.
RowNotes parse_row(const char* p, const char* line_end, size_t k, size_t cols, double* values,
                   size_t rows, size_t i) {
  RowNotes notes;
  while (*p && k < cols) {
    double v;
    const char* resume = convert_number(p, line_end, v);
    if (resume != nullptr) {
      values[k * rows + i] = v;
      if (v != v) notes.nan_cell = true;
    } else {
      resume = p;
      ++notes.bad_cells;
    }
    while (*resume && !is_separator(*resume)) ++resume;
    while (is_separator(*resume)) ++resume;
    p = resume;
    ++k;
  }
  notes.short_row = k < cols;
  return notes;
}

void note_row(DataFileNotes& notes, const RowNotes& row, size_t line) {
  if (row.bad_cells > 0 && notes.bad_cells == 0) notes.first_bad_line = line;
  notes.bad_cells += row.bad_cells;
  if (row.short_row && notes.short_rows++ == 0) notes.first_short_line = line;
}

// What the first pass finds: the numeric lines and the first one's words, a
// header line above them, and the first line written with decimal commas.
struct Shape {
  size_t rows = 0;
  size_t cols = 0;
  size_t header_line = 0;  // a numeric-looking first line without a number
  std::string header;
  std::string last_text;  // the last line before the first row that is not numeric
  size_t decimal_comma_line = 0;
  std::string decimal_comma_text;
};

// The words of a line: runs of characters other than white space and commas.
std::vector<std::string> split_words(const char* p) {
  std::vector<std::string> words;
  while (*p) {
    while (*p && (is_white(*p) || *p == ',')) ++p;
    const char* start = p;
    while (*p && !is_white(*p) && *p != ',') ++p;
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

// Whether the whole word reads as a number.
bool is_number_word(const std::string& word) {
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

// A line such as "2theta,intensity": it starts like a number, but none of its
// words is one.
bool is_header_line(const char* p) {
  for (const std::string& w : split_words(p))
    if (is_number_word(w)) return false;
  return true;
}

// "1,5;2,7": semicolons between the columns and commas between digits.
bool has_decimal_commas(const char* p, const char* end) {
  if (std::memchr(p, ';', static_cast<size_t>(end - p)) == nullptr) return false;
  for (const char* c = p + 1; c + 1 < end; ++c)
    if (*c == ',' && is_digit(c[-1]) && is_digit(c[1])) return true;
  return false;
}

// A line's text for a message, cut to a readable length.
std::string quoted_line(const char* p, const char* end) {
  constexpr size_t kShown = 40;
  const size_t n = static_cast<size_t>(end - p);
  std::string text(p, std::min(n, kShown));
  while (!text.empty() && is_white(text.back())) text.pop_back();
  return "\"" + text + (n > kShown ? "...\"" : "\"");
}

Shape scan_shape(BlockLines& lines) {
  Shape shape;
  const char* end = nullptr;
  size_t line_number = 0;
  while (const char* line = lines.next(end)) {
    ++line_number;
    const char* p = numeric_start(line);
    if (p == nullptr) {
      if (shape.rows == 0 && shape.header_line == 0) {
        const char* q = line;
        while (is_white(*q)) ++q;
        if (*q) shape.last_text = q;
      }
      continue;
    }
    if (shape.decimal_comma_line == 0 && has_decimal_commas(p, end)) {
      shape.decimal_comma_line = line_number;
      shape.decimal_comma_text = quoted_line(p, end);
    }
    if (shape.rows == 0 && shape.header_line == 0 && is_header_line(p)) {
      shape.header_line = line_number;
      shape.header = std::string(p, end);
      while (!shape.header.empty() && is_white(shape.header.back())) shape.header.pop_back();
      continue;
    }
    if (shape.rows == 0) shape.cols = count_words(p);
    ++shape.rows;
  }
  return shape;
}

// Moves the first `used` points of each of the `ncols` columns, `rows` apart,
// together, and drops the rest.
void keep_points(std::vector<double>& values, size_t ncols, size_t rows, size_t used) {
  for (size_t k = 1; k < ncols; ++k)
    std::memmove(values.data() + k * used, values.data() + k * rows, used * sizeof(double));
  values.resize(ncols * used);
}

}  // namespace

bool looks_binary(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(open_text_file(path), &std::fclose);
  if (f == nullptr) return false;
  std::vector<char> block(64 * 1024);
  size_t n = std::fread(block.data(), 1, block.size(), f.get());
  size_t control = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(block[i]);
    if (c == 0) return true;
    if ((c < 0x20 && !is_white(static_cast<char>(c))) || c == 0x7f) ++control;
  }
  return control * 10 > n;
}

std::unique_ptr<DataSet> read_data_file(const std::string& path, Status& status,
                                        DataFileNotes* notes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(open_text_file(path), &std::fclose);
  if (f == nullptr) {
    status = Status::failure("Cannot open file " + path);
    return nullptr;
  }
  BlockLines lines(f.get());
  Shape shape;
  try {
    shape = scan_shape(lines);
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of dynamic memory");
    return nullptr;
  }
  if (lines.failed() || !lines.rewind()) {
    status = Status::failure("Cannot open file " + path);
    return nullptr;
  }
  if (shape.decimal_comma_line != 0) {
    status = Status::failure(
        "decimal commas are not read (line " + std::to_string(shape.decimal_comma_line) + " " +
        shape.decimal_comma_text + "): write numbers with a decimal point, 1.5 not 1,5");
    return nullptr;
  }
  size_t rows = shape.rows;
  size_t cols = shape.cols;
  if (rows < 2 || cols < 1) {
    status = Status::failure("not an ascii file");
    return nullptr;
  }
  bool generated_x = cols == 1;
  if (generated_x) cols = 2;
  if (cols > static_cast<size_t>(kMaxDataColumns)) {
    status = Status::failure("too many data columns");
    return nullptr;
  }
  size_t ncols = cols + 3;
  if (rows > kMaxDataCells / ncols) {
    status = Status::failure("out of memory");
    return nullptr;
  }

  std::unique_ptr<DataSet> data;
  try {
    data = std::make_unique<DataSet>();
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of dynamic memory");
    return nullptr;
  }
  try {
    data->values.assign(ncols * rows, 0.0);
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of memory");
    return nullptr;
  }
  data->npoints = static_cast<int32_t>(rows);
  data->ncols = static_cast<int16_t>(ncols);
  double* values = data->values.data();
  if (generated_x)
    for (size_t i = 0; i < rows; ++i) values[i] = static_cast<double>(i) + 1.0;

  // The second pass converts every numeric line into its point. Should the file
  // have changed since the first, extra numeric lines are left out and missing
  // ones leave their points at 0.0.
  try {
    size_t i = 0;
    size_t line_number = 0;
    const char* end = nullptr;
    DataFileNotes found;
    const size_t first_col = generated_x ? 1 : 0;
    while (i < rows) {
      const char* line = lines.next(end);
      if (line == nullptr) break;
      ++line_number;
      const char* p = numeric_start(line);
      if (p == nullptr || line_number == shape.header_line) continue;
      const RowNotes row = parse_row(p, end, first_col, cols, values, rows, i);
      if (row.nan_cell) {
        // the next row takes this point: what this one wrote goes
        for (size_t k = first_col; k < cols; ++k) values[k * rows + i] = 0.0;
        if (found.nan_rows++ == 0) found.first_nan_line = line_number;
        continue;
      }
      note_row(found, row, line_number);
      ++i;
    }
    if (shape.header_line != 0) {
      found.header_line = shape.header_line;
      found.header = shape.header;
      found.header_fields = split_words(shape.header.c_str());
    } else {
      found.header_fields = split_words(shape.last_text.c_str());
    }
    if (i < rows && found.nan_rows > 0) {
      if (i < 2) {
        status = Status::failure("not an ascii file");
        return nullptr;
      }
      keep_points(data->values, ncols, rows, i);
      data->npoints = static_cast<int32_t>(i);
    }
    if (notes != nullptr) *notes = std::move(found);
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of dynamic memory");
    return nullptr;
  }
  if (lines.failed()) {
    status = Status::failure("Cannot open file " + path);
    return nullptr;
  }
  status = Status::success();
  return data;
}

std::vector<std::string> data_file_warnings(const std::string& path, const DataFileNotes& notes) {
  std::vector<std::string> warnings;
  char text[160];
  if (notes.header_line > 0) {
    std::snprintf(text, sizeof text, ": line %zu ", notes.header_line);
    const std::string header =
        notes.header.size() > 40 ? notes.header.substr(0, 40) + "..." : notes.header;
    warnings.push_back(path + text + "\"" + header + "\" holds no number: skipped as a header");
  }
  if (notes.nan_rows > 0) {
    std::snprintf(text, sizeof text,
                  ": %zu %s a cell that is not a number (nan) and %s skipped (first on line %zu)",
                  notes.nan_rows, notes.nan_rows == 1 ? "row has" : "rows have",
                  notes.nan_rows == 1 ? "was" : "were", notes.first_nan_line);
    warnings.push_back(path + text);
  }
  if (notes.bad_cells > 0) {
    std::snprintf(text, sizeof text, ": %zu %s not %s and %s read as 0 (first on line %zu)",
                  notes.bad_cells, notes.bad_cells == 1 ? "cell is" : "cells are",
                  notes.bad_cells == 1 ? "a number" : "numbers",
                  notes.bad_cells == 1 ? "was" : "were", notes.first_bad_line);
    warnings.push_back(path + text);
  }
  if (notes.short_rows > 0) {
    std::snprintf(text, sizeof text, ": %zu %s short and %s filled with 0 (first on line %zu)",
                  notes.short_rows, notes.short_rows == 1 ? "row is" : "rows are",
                  notes.short_rows == 1 ? "was" : "were", notes.first_short_line);
    warnings.push_back(path + text);
  }
  return warnings;
}

namespace {

// One column word: a whole number counted from 0, else a header name.
Status column_number(const std::string& word, const std::vector<std::string>& header, int32_t width,
                     int32_t& out) {
  long n = -1;
  bool number = !word.empty() &&
                std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number) {
    errno = 0;
    n = std::strtol(word.c_str(), nullptr, 10);
    if (errno != 0) n = INT32_MAX;
  } else {
    auto found = std::find(header.begin(), header.end(), word);
    if (found == header.end()) return Status::failure("no column named \"" + word + "\"");
    n = found - header.begin();
  }
  if (n >= width) return Status::failure(format_text(kFmtDataColumns, width));
  out = static_cast<int32_t>(n);
  return Status::success();
}

std::vector<std::string> column_words(const std::string& list) {
  std::vector<std::string> words;
  std::string word;
  for (char c : list + " ") {
    if (c == ',' || is_white(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

bool columns_chosen(const FitOptions& options) {
  return !options.x_column.empty() || !options.y_column.empty() || !options.extra_columns.empty();
}

Status choose_columns(DataSet& data, const FitOptions& options,
                      const std::vector<std::string>& header) {
  if (!columns_chosen(options)) return Status::success();
  const int32_t width = data.ncols - 3;
  int32_t x = 0;
  int32_t y = 1;
  Status s;
  if (!options.x_column.empty()) s = column_number(options.x_column, header, width, x);
  if (s.ok() && !options.y_column.empty()) s = column_number(options.y_column, header, width, y);
  if (!s.ok()) return s;
  if (y >= width) return Status::failure(format_text(kFmtDataColumns, width));
  std::vector<int32_t> picked = {x, y};
  for (const std::string& word : column_words(options.extra_columns)) {
    int32_t c = 0;
    s = column_number(word, header, width, c);
    if (!s.ok()) return s;
    picked.push_back(c);
  }
  const int32_t sd = options.std_dev_column;
  if (options.residual_type == OBJ_CHI_SD_COLUMN) {
    if (sd < 0 || sd >= width) return Status::failure(format_text(kFmtDataColumns, width));
    if (std::find(picked.begin(), picked.end(), sd) == picked.end()) picked.push_back(sd);
  }
  const size_t n = static_cast<size_t>(data.npoints);
  if (picked.size() > static_cast<size_t>(kMaxDataColumns))
    return Status::failure("too many data columns");
  if ((picked.size() + 3) * n > kMaxDataCells) return Status::failure("out of memory");
  const int ncols = static_cast<int>(picked.size()) + 3;
  std::vector<double> values(static_cast<size_t>(ncols) * n, 0.0);
  for (size_t k = 0; k < picked.size(); ++k)
    std::copy_n(data.column(picked[k]), n, values.begin() + static_cast<ptrdiff_t>(k * n));
  // the fit, shown-fit and mask columns as the reader left them
  for (int t = 0; t < 3; ++t)
    std::copy_n(data.column(data.ncols - 3 + t), n,
                values.begin() + static_cast<ptrdiff_t>((ncols - 3 + t) * n));
  data.values = std::move(values);
  data.ncols = static_cast<int16_t>(ncols);
  data.file_columns = std::move(picked);
  data.file_width = width;
  return Status::success();
}

Status load_data_file(Workspace& ws, const std::string& path, DataFileNotes* notes) {
  Status status;
  DataFileNotes own_notes;
  if (notes == nullptr) notes = &own_notes;
  std::unique_ptr<DataSet> data = read_data_file(path, status, notes);
  if (data) {
    status = choose_columns(*data, ws.settings.options, notes->header_fields);
    if (!status.ok()) data.reset();
  }
  {
    std::lock_guard<std::mutex> guard(ws.fit.data_lock);
    ws.data = std::move(data);
  }
  if (!ws.data) return status;
  ws.data->x_log = ws.settings.options.x_axis_log != 0;
  ws.data->y_log = ws.settings.options.y_axis_log != 0;
  ws.frontend().data_loaded();
  return Status::success();
}

}  // namespace qvex
