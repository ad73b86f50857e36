// Reading a text file into a text list and writing one back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "text/text_list.h"

namespace qvex {
namespace {

constexpr size_t kPiece = 256;  // lines are read in pieces of at most 255 characters

// Reads one line of any length without its line end. False at end of file
// when nothing was read. A NUL byte ends the line's text, as it would end a C
// string; the rest of that line is dropped. Files are read in text mode: a CR
// LF pair ends a line as LF does (a lone CR is text).
bool read_line(FILE* file, std::string& line) {
  line.clear();
  char buf[kPiece];
  bool any = false;
  bool cut = false;
  for (;;) {
    size_t n = 0;
    int ch = 0;
    while (n < sizeof buf && (ch = getc_unlocked(file)) != EOF) {
      any = true;
      if (ch == '\n') break;
      if (ch == '\0') cut = true;
      if (!cut) buf[n++] = static_cast<char>(ch);
    }
    line.append(buf, n);
    if (ch == '\n' && !cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (ch == '\n' || ch == EOF) return any;
  }
}

// Each tab becomes eight blanks (not blanks up to a tab stop).
std::string expand_tabs(std::string& line) {
  if (line.find('\t') == std::string::npos) return std::move(line);
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    if (ch == '\t')
      out.append(8, ' ');
    else
      out.push_back(ch);
  }
  return out;
}

// Each run of eight blanks at the start becomes one tab, up to the first shorter run.
void compress_leading(const std::string& line, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i + 8 <= line.size() && line.compare(i, 8, "        ") == 0) {
    out.push_back('\t');
    i += 8;
  }
  out.append(line, i, std::string::npos);
}

}  // namespace

FILE* open_text_file(const std::string& path) {
  // Opening a FIFO for reading waits for a writer, unless O_NONBLOCK is given.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (f == nullptr) close(fd);
  return f;
}

std::optional<TextList> read_text_file(std::string& message, FILE* file, uint8_t origin,
                                       uint32_t limit) {
  try {
    TextList list;
    ListItem* cursor = nullptr;
    Status s = list.add_item(cursor, " ", true);
    if (!s.ok()) {
      message = s.message;
      return std::nullopt;
    }
    cursor->number = 0;
    uint32_t n = 0;
    std::string line;
    while (file != nullptr && (limit == 0 || n + 1 < limit) && read_line(file, line)) {
      s = list.add_item(cursor, expand_tabs(line), true);
      if (!s.ok()) {
        message = s.message;
        return std::nullopt;
      }
      ++n;
      cursor->number = n;
      cursor->origin = origin;
    }
    if (n == 0) {
      s = list.add_item(cursor, " ", true);
      if (!s.ok()) {
        message = s.message;
        return std::nullopt;
      }
      n = 1;
      cursor->number = 1;
    }
    s = list.add_item(cursor, " ", true);
    if (!s.ok()) {
      message = s.message;
      return std::nullopt;
    }
    cursor->number = n + 1;
    cursor->origin = origin;
    char count[16];
    std::snprintf(count, sizeof count, "%u", n + 1);
    message = count;
    return list;
  } catch (const std::bad_alloc&) {
    message = "out of dynamic memory";
    return std::nullopt;
  }
}

Status write_text_file(TextList& list, FILE* file) {
  ListItem* first = list.head();
  if (first == nullptr || first->next == nullptr) return Status::failure("null list pointer");
  std::string buffer;
  for (ListItem* item = first->next; item != nullptr && item->next != nullptr; item = item->next) {
    try {
      compress_leading(item->text, buffer);
    } catch (const std::bad_alloc&) {
      return Status::failure("out of mem");
    }
    // A line's own CRs at its end would read back as part of a CR LF line end
    // and be lost then: they are dropped now, so that what is written once is
    // written again the same after reading it back.
    while (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
    buffer.push_back('\n');
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
      return Status::failure("unable to write to file");
    item->changed = 0;
  }
  if (std::fflush(file) != 0) return Status::failure("unable to write to file");
  return Status::success();
}

}  // namespace qvex
