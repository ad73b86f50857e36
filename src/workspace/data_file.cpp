#include "workspace/data_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "text/text_list.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

// The numeric lines, as pointers to their first character after leading white
// space. Commas are turned into blanks in place.
std::vector<const char*> numeric_lines(TextList& list) {
  std::vector<const char*> out;
  ListItem* first = list.head();
  ListItem* last = list.last();
  for (ListItem* item = first ? first->next : nullptr; item && item != last; item = item->next) {
    std::string& t = item->text;
    size_t i = 0;
    while (i < t.size() && is_white(t[i])) ++i;
    if (i == t.size() || !starts_number(t[i])) continue;
    for (size_t k = i; k < t.size(); ++k)
      if (t[k] == ',') t[k] = ' ';
    out.push_back(t.c_str() + i);
  }
  return out;
}

size_t count_words(const char* p) {
  size_t n = 0;
  bool in_word = false;
  for (; *p; ++p) {
    bool w = !is_white(*p);
    if (w && !in_word) ++n;
    in_word = w;
  }
  return n;
}

// Converts the number at p as "%lf" would (strtod's grammar and rounding). The
// common decimal forms take the quick correctly rounded path; hexadecimal
// forms, results out of range and anything else go to strtod.
bool convert_number(const char* p, const char* line_end, double& v) {
  const char* q = p;
  if (*q == '+' && q[1] != '+' && q[1] != '-') ++q;
  const char* digits = *q == '-' ? q + 1 : q;
  if (!(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
    auto [ptr, ec] = std::from_chars(q, line_end, v);
    if (ec == std::errc() && ptr != q) return true;
  }
  char* end = nullptr;
  v = std::strtod(p, &end);
  return end != p;
}

// Reads the numbers of one line into `row`, starting at column `k`. Words are
// separated by blanks only. A cell of a row that ends early stays 0.0, and so
// does a cell whose word does not convert as a number.
void parse_row(const char* p, size_t k, size_t cols, double* row) {
  const char* line_end = p + std::strlen(p);
  while (*p == ' ') ++p;
  while (*p && k < cols) {
    double v;
    if (convert_number(p, line_end, v)) row[k] = v;
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    ++k;
  }
}

}  // namespace

std::unique_ptr<DataSet> read_data_file(const std::string& path, Status& status) {
  FILE* f = open_text_file(path);
  if (f == nullptr) {
    status = Status::failure("Cannot open file " + path);
    return nullptr;
  }
  std::string msg;
  auto list = read_text_file(msg, f, 0, 0);
  std::fclose(f);
  if (!list) {
    status = Status::failure(msg);
    return nullptr;
  }
  try {
    std::vector<const char*> lines = numeric_lines(*list);
    size_t rows = lines.size();
    size_t cols = rows > 0 ? count_words(lines[0]) : 0;
    if (rows < 2 || cols < 1) {
      status = Status::failure("not an ascii file");
      return nullptr;
    }
    bool generated_x = cols == 1;
    if (generated_x) cols = 2;
    // ncols is 16-bit and npoints 32-bit signed
    if (cols + 3 > static_cast<size_t>(std::numeric_limits<int16_t>::max()) ||
        rows > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
        rows > std::numeric_limits<size_t>::max() / (cols + 3)) {
      status = Status::failure("out of memory");
      return nullptr;
    }
    std::vector<double> matrix(rows * cols, 0.0);
    for (size_t i = 0; i < rows; ++i) {
      double* row = matrix.data() + i * cols;
      if (generated_x) row[0] = static_cast<double>(i) + 1.0;
      parse_row(lines[i], generated_x ? 1 : 0, cols, row);
    }
    lines.clear();
    list->clear();

    std::unique_ptr<DataSet> data;
    try {
      data = std::make_unique<DataSet>();
      data->npoints = static_cast<int32_t>(rows);
      data->ncols = static_cast<int16_t>(cols + 3);
      data->values.assign(static_cast<size_t>(data->ncols) * rows, 0.0);
    } catch (const std::bad_alloc&) {
      status = Status::failure("out of dynamic memory");
      return nullptr;
    }
    for (size_t i = 0; i < rows; ++i)
      for (size_t k = 0; k < cols; ++k) data->values[k * rows + i] = matrix[i * cols + k];
    status = Status::success();
    return data;
  } catch (const std::bad_alloc&) {
    status = Status::failure("out of memory");
    return nullptr;
  }
}

Status load_data_file(Workspace& ws, const std::string& path) {
  Status status;
  std::unique_ptr<DataSet> data = read_data_file(path, status);
  {
    std::lock_guard<std::mutex> guard(ws.data_lock);
    ws.data = std::move(data);
  }
  if (!ws.data) return status;
  ws.data->x_log = ws.options.x_axis_log != 0;
  ws.data->y_log = ws.options.y_axis_log != 0;
  ws.frontend().data_loaded();
  return Status::success();
}

}  // namespace qvex
