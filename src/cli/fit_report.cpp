/*
 * Turns a fit's outcome into text in two forms: plain lines for reading and one JSON object for
 * programs. Both walk the same FitStatistics, but they treat a missing figure differently: the
 * plain lines leave it out, while the JSON keeps its key and writes null. Strings reach the JSON
 * through json_string and floating-point values through json_number, which keep the result valid
 * whatever bytes or non-finite numbers come in. The functions hold no state and build their text
 * by appending to a local string.
 */
#include "cli/fit_report.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace qvex {
namespace {

std::string int_text(long v) {
  return format_text("%ld", v);
}

// The key and the value on one line. Seventeen significant digits are enough for a double to be
// read back as exactly the same value.
std::string number_line(const char* key, double v) {
  return std::string(key) + " " + format_double("%.17g", v) + "\n";
}

// A missing value and one that is not finite both come out as null, so a reader of the JSON cannot
// tell the two apart.
std::string json_optional(const std::optional<double>& v) {
  return v ? json_number(*v) : "null";
}

// Every key is written on each call, with null for a missing figure, so a reader can rely on the
// shape of the object.
std::string json_statistics(const FitStatistics& st) {
  std::string j = "{\"points\": " + int_text(st.points);
  j += ", \"dof\": " + int_text(st.dof);
  j += ", \"chi_square\": " + json_optional(st.chi_square);
  j += ", \"reduced_chi_square\": " + json_optional(st.reduced_chi_square);
  j += ", \"r_squared\": " + json_optional(st.r_squared);
  j += ", \"aic\": " + json_optional(st.aic);
  j += ", \"bic\": " + json_optional(st.bic);
  j += ", \"errors\": ";
  // Three states: no value gives null, true gives "scaled" and false gives "absolute".
  j += st.errors_scaled ? (*st.errors_scaled ? "\"scaled\"" : "\"absolute\"") : "null";
  j += ", \"parameters\": [";
  for (size_t i = 0; i < st.parameters.size(); ++i) {
    const ParameterStatistics& p = st.parameters[i];
    if (i > 0) j += ", ";
    j += "{\"number\": " + int_text(p.number) + ", \"value\": " + json_number(p.value);
    j += ", \"error\": " + json_optional(p.error) + ", \"interval\": ";
    j += p.interval
             ? "[" + json_number(p.interval->first) + ", " + json_number(p.interval->second) + "]"
             : "null";
    j += "}";
  }
  j += "], \"correlations\": [";
  // The comma cannot depend on a and b as it does in the other lists, because pairs without a
  // correlation are skipped and the first one written may be any pair.
  bool first = true;
  for (size_t a = 0; a < st.parameters.size(); ++a)
    for (size_t b = a + 1; b < st.parameters.size(); ++b) {
      // The matrix is indexed by position in st.parameters, not by parameter number, and only the
      // part above the diagonal is read. With parameters 2 and 5 in the list, correlation[0][1] is
      // written as i 2, j 5.
      if (!st.correlation[a][b]) continue;
      if (!first) j += ", ";
      first = false;
      j += "{\"i\": " + int_text(st.parameters[a].number) +
           ", \"j\": " + int_text(st.parameters[b].number) +
           ", \"r\": " + json_number(*st.correlation[a][b]) + "}";
    }
  j += "], \"notes\": [";
  for (size_t i = 0; i < st.notes.size(); ++i) {
    if (i > 0) j += ", ";
    j += json_string(st.notes[i]);
  }
  j += "]}";
  return j;
}

}  // namespace

std::string statistics_lines(const FitStatistics& st) {
  std::string out = "points " + int_text(st.points) + "\n";
  out += "dof " + int_text(st.dof) + "\n";
  if (st.chi_square) out += number_line("chi-square", *st.chi_square);
  if (st.reduced_chi_square) out += number_line("reduced-chi-square", *st.reduced_chi_square);
  if (st.r_squared) out += number_line("r-squared", *st.r_squared);
  if (st.aic) out += number_line("aic", *st.aic);
  if (st.bic) out += number_line("bic", *st.bic);
  if (st.errors_scaled)
    out += *st.errors_scaled ? "errors scaled by reduced chi-square\n" : "errors absolute\n";
  for (const ParameterStatistics& p : st.parameters) {
    // Lines are named by the parameter's own number, not its place in the list: parameter 5 gives
    // E5 and CI5 even when it comes second.
    const std::string i = int_text(p.number);
    if (p.error) out += number_line(("E" + i).c_str(), *p.error);
    if (p.interval)
      out += "CI" + i + " " + format_double("%.17g", p.interval->first) + " " +
             format_double("%.17g", p.interval->second) + "\n";
  }
  for (size_t a = 0; a < st.parameters.size(); ++a)
    for (size_t b = a + 1; b < st.parameters.size(); ++b) {
      if (!st.correlation[a][b]) continue;
      // Six significant digits here, against seventeen for the other figures; the JSON gives the
      // same correlation in full.
      out += "R" + int_text(st.parameters[a].number) + "," + int_text(st.parameters[b].number) +
             " " + format_double("%.6g", *st.correlation[a][b]) + "\n";
    }
  return out;
}

std::string note_lines(const FitStatistics& st) {
  std::string out;
  for (const std::string& n : st.notes) out += "note: " + n + "\n";
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when
// the bytes there are not one (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a cut sequence).
size_t utf8_sequence(const std::string& text, size_t i) {
  // The cast to unsigned matters: where char is signed, bytes from 0x80 up would be negative and
  // fail the range tests below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
  // Lead bytes 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    // Narrowing the second byte is what rejects the bad forms: after 0xe0 a lower byte would be
    // overlong, after 0xed a higher one would be a surrogate. The four-byte case does the same for
    // 0xf0 (overlong) and 0xf4 (above U+10FFFF).
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end of a cut sequence.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return n;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Text that is UTF-8 stays as it is; any other byte is taken as Latin-1
      // (what older files hold), so the output is always valid JSON.
      const size_t n = utf8_sequence(text, i);
      if (n > 0) {
        out.append(text, i, n);
        i += n;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
        ++i;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  return format_double("%.17g", v);
}

// Blanks are dropped before and after the marker and at the end, so "  // rate " gives "rate". A
// label that is empty, blank or only the marker gives an empty string.
std::string label_text(const std::string& label) {
  size_t start = label.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  // Only one marker is removed; a second one stays as part of the label.
  if (label.compare(start, 2, "//") == 0) start = label.find_first_not_of(" \t", start + 2);
  if (start == std::string::npos) return "";
  size_t end = label.find_last_not_of(" \t");
  return label.substr(start, end - start + 1);
}

// The status and objective must not be null, as they are turned into strings unchecked; the method
// may be. The profile and bootstrap texts go in unescaped, so each must already be valid JSON.
std::string result_json(const Workspace& ws, const JsonResult& r) {
  std::string j = "{\"status\": " + json_string(r.status);
  j += ", \"iterations\": " + int_text(r.iterations);
  j += ", \"error\": " + json_number(ws.fit.error_value);
  j += ", \"objective\": " + json_string(r.objective);
  j += ", \"method\": " + (r.method != nullptr ? json_string(r.method) : std::string("null"));
  j += ", \"parameters\": [";
  // Parameter numbers start at 1, so slot 0 is never read. The clamp keeps the loop within
  // MAX_PARAMS whatever count the workspace holds.
  const int np = std::clamp(ws.params.nparams, 0, MAX_PARAMS);
  for (int p = 1; p <= np; ++p) {
    if (p > 1) j += ", ";
    const bool varied = std::find(r.varied.begin(), r.varied.end(), p) != r.varied.end();
    j += "{\"number\": " + int_text(p) + ", \"value\": " + json_number(ws.params.value[p]);
    j += ", \"label\": " +
         (ws.params.label[p] ? json_string(label_text(*ws.params.label[p])) : "null");
    j += std::string(", \"varied\": ") + (varied ? "true" : "false") + "}";
  }
  j += "]";
  if (r.statistics != nullptr) j += ", \"statistics\": " + json_statistics(*r.statistics);
  if (r.profile != nullptr) j += ", \"profile\": " + *r.profile;
  if (r.bootstrap != nullptr) j += ", \"bootstrap\": " + *r.bootstrap;
  return j + "}\n";
}

}  // namespace qvex
