// qvex-fit --method, --stats and --json: NIST problems through interpreted models, the JSON read
// back.
#include "qvex_fit_fixture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../fit/nist_reader.h"

namespace {

using namespace qvex_fit_test;
namespace nist = qvex::nist;

// "key value ..." lines of the output by key.
std::map<std::string, std::string> keyed(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const std::string& l : lines(text)) {
    // The key ends at the first blank, so "CI1 230 247" gives key "CI1" with both limits in its
    // value. A line without a blank is dropped, and a repeated key keeps its last value.
    const size_t blank = l.find(' ');
    if (blank != std::string::npos) out[l.substr(0, blank)] = l.substr(blank + 1);
  }
  return out;
}

// A key missing from the map comes here as empty text and reads as 0. Text after the number, such
// as a tab and a label, is ignored by strtod.
double number(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

// ---- a small JSON reader, enough to check the output's shape and values ----

struct Json {
  // The kind tells which of the fields below holds the value. A default Json is null, so an object
  // left untouched by a failed read compares as kNull.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double num = 0;
  std::string str;
  std::vector<Json> items;
  // A vector and not a map: members keep the order of the text, and of two members with the same
  // key the lookups find the first.
  std::vector<std::pair<std::string, Json>> members;

  // A missing key marks the test as failed but still returns a null value, so a chain like
  // j["statistics"]["points"] runs on and reports both names instead of stopping at the first.
  const Json& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    // Static, because the reference handed back must outlive the call.
    static const Json missing;
    ADD_FAILURE() << "no member " << key;
    return missing;
  }
  // Asks for a member without failing the test, for checks that a member is absent.
  bool has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
};

// A recursive descent over the text with one shared position. value() looks at the first
// character, and each part it reads leaves pos_ just past itself. The first mismatch returns false
// through all levels, and what was read until then stays in the output object.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  // One value must fill the whole text apart from white space: "{} x" is refused because pos_
  // stops before the x.
  bool read(Json& out) {
    if (!value(out)) return false;
    skip();
    return pos_ == s_.size();
  }

 private:
  void skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // The position moves on a match only, so value() can try null, true and false one after another
  // at the same place.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  // Expects pos_ at the opening quote and leaves it after the closing one. At the end of the text
  // s_[pos_] reads as a NUL, which a const string allows at its size, so a missing string simply
  // does not match.
  bool string(std::string& out) {
    if (s_[pos_] != '"') return false;
    for (++pos_; pos_ < s_.size(); ++pos_) {
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // JSON wants control characters escaped, so a raw line end inside a string is an error.
      // Without the cast the bytes of UTF-8 text could be negative chars and be refused here as
      // well.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      // Steps from the backslash to the character it escapes; a text that ends on the backslash is
      // refused.
      if (++pos_ >= s_.size()) return false;
      switch (s_[pos_]) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'u': {
          // pos_ is at the u, so the four hex digits are at pos_ + 1 to pos_ + 4 and the last of
          // them must lie in the text.
          if (pos_ + 4 >= s_.size()) return false;
          out += static_cast<char>(std::strtol(s_.substr(pos_ + 1, 4).c_str(), nullptr, 16));
          pos_ += 4;
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool value(Json& out) {
    skip();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      out.kind = Json::kObject;
      ++pos_;
      skip();
      // The empty object is handled before the loop, since the loop demands a key. For the same
      // reason a comma before the closing brace is refused: after it string() finds no quote.
      if (s_[pos_] == '}') return ++pos_, true;
      for (;;) {
        skip();
        std::string key;
        if (!string(key)) return false;
        skip();
        if (s_[pos_++] != ':') return false;
        Json v;
        if (!value(v)) return false;
        out.members.emplace_back(key, std::move(v));
        skip();
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        // After a value without a comma only the closing brace is accepted, and it is consumed
        // with the test.
        return s_[pos_++] == '}';
      }
    }
    if (c == '[') {
      out.kind = Json::kArray;
      ++pos_;
      skip();
      if (s_[pos_] == ']') return ++pos_, true;
      for (;;) {
        Json v;
        if (!value(v)) return false;
        out.items.push_back(std::move(v));
        skip();
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        return s_[pos_++] == ']';
      }
    }
    if (c == '"') {
      out.kind = Json::kString;
      return string(out.str);
    }
    if (literal("null")) return out.kind = Json::kNull, true;
    if (literal("true")) return out.kind = Json::kBool, out.boolean = true, true;
    if (literal("false")) return out.kind = Json::kBool, out.boolean = false, true;
    char* end = nullptr;
    out.num = std::strtod(s_.c_str() + pos_, &end);
    // strtod leaves end at the start when it finds no number, which is how a character that begins
    // no JSON value is refused.
    if (end == s_.c_str() + pos_) return false;
    out.kind = Json::kNumber;
    pos_ = static_cast<size_t>(end - s_.c_str());
    return true;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

// ---- the fixture ----

class QvexFitStats : public QvexFitTest {
 protected:
  // A workspace for a NIST problem: its data in the program's columns (x y, and
  // the second predictor as an additional column), an interpreted model, the
  // start values, least squares.
  nist::Problem nist_workspace(const std::string& name, const std::string& body, int start,
                               bool y_log = false, const std::string& extra = "") {
    std::optional<nist::Problem> p =
        nist::read_problem(QVEX_TEST_DATA "/nist/" + name + ".dat", name);
    // EXPECT and a plain return, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a Problem.
    EXPECT_TRUE(p) << name;
    if (!p) return {};
    std::string data = name + " from the NIST file, columns x y\n";
    char buf[128];
    // %.17g carries a double through text unchanged, so the program fits the very numbers that the
    // reader took from the NIST file.
    for (size_t i = 0; i < p->y.size(); ++i) {
      if (p->x2.empty())
        std::snprintf(buf, sizeof buf, "%.17g %.17g\n", p->x[i], p->y[i]);
      else
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g\n", p->x[i], p->y[i], p->x2[i]);
      data += buf;
    }
    write("nist.dat", data);
    const int n = static_cast<int>(p->certified.size());
    // The count of additional columns must agree with the third column written above, as the
    // generated main() hands it to verify() and exits if that refuses.
    const int nadd = p->x2.empty() ? 0 : 1;
    std::string src = "double *datx, *daty, *datt, *dat2;\nint Ndat;\n";
    for (int i = 1; i <= n; ++i) src += "double *P" + std::to_string(i) + ";\n";
    // For two parameters and no second predictor this gives "verify(Ndat, 2, 0)". JsonReadsBack
    // searches model.c for exactly this text, so a change of spelling here has to be made there
    // too.
    src += "main()\n{\n  if (!verify(Ndat, " + std::to_string(n) + ", " + std::to_string(nadd) +
           ")) exit(1);\n}\n";
    // The body is pasted in as the right side of an assignment, so it has to be one expression; it
    // may use x, i, the parameter pointers and, with a second predictor, dat2[i].
    src +=
        "fitfunc()\n{\n  int i;\n  double x;\n  for (i = 0; i < Ndat; i++) {\n    x = datx[i];\n"
        "    datt[i] = " +
        body + ";\n  }\n}\n";
    write("model.c", src);
    std::string state =
        "data file name  nist.dat\ninterp function file name  model.c\n"
        "residual type  0\nfit tolerance  1e-15\nparam update  1000000\n";
    if (y_log) state += "y-axis log  1\n";
    // These lines come before the generated parameter lines. The limit test relies on that order:
    // its "parameter 1  200" has to win over the start value written below.
    state += extra;
    const std::vector<double>& s = start == 1 ? p->start1 : p->start2;
    for (int i = 0; i < n; ++i) {
      // Parameters are numbered from 1 in the state and from 0 in the vector. The first step is a
      // third of the start value: a start of 300 gets an increment of 100.
      std::snprintf(buf, sizeof buf, "parameter %d  %.17g\nincrement %d  %.17g\n", i + 1, s[i],
                    i + 1, s[i] / 3.0);
      state += buf;
    }
    write("qvex.ini", state);
    return *p;
  }
};

struct NistCase {
  const char* name;
  const char* body;  // the model's value at x = datx[i] (dat2[i] the second predictor)
  // Set where the certified figures belong to a fit of log(y), as for Nelson: the body still
  // returns y itself, as exp(...), and the state's y-axis log has the fit work on logarithms.
  bool y_log;
};

// The standard errors of --stats against the certified standard deviations,
// after an LM fit of the interpreted model from both starts.
TEST_F(QvexFitStats, NistStandardErrorsThroughInterpretedModels) {
  const NistCase cases[] = {
      {"Misra1a", "*P1 * (1 - exp(-*P2 * x))", false},
      {"Chwirut2", "exp(-*P1 * x) / (*P2 + *P3 * x)", false},
      {"DanWood", "*P1 * pow(x, *P2)", false},
      {"Thurber",
       "(*P1 + *P2 * x + *P3 * x * x + *P4 * x * x * x) / "
       "(1 + *P5 * x + *P6 * x * x + *P7 * x * x * x)",
       false},
      {"Nelson", "exp(*P1 - *P2 * x * exp(-*P3 * dat2[i]))", true},
  };
  for (const NistCase& c : cases) {
    for (int start : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " start " + std::to_string(start));
      // Rewrites nist.dat, model.c and qvex.ini, so no run starts from the result of the one
      // before it.
      nist::Problem p = nist_workspace(c.name, c.body, start, c.y_log);
      Outcome r = run("--quiet --method lm --stats");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");  // no notes (and --quiet: no "fit done")
      auto k = keyed(r.out);
      const int n = static_cast<int>(p.certified.size());
      EXPECT_EQ(k["points"], std::to_string(p.y.size()));
      // Points less fitted parameters: 14 points and two parameters leave 12.
      EXPECT_EQ(k["dof"], std::to_string(p.y.size() - n));
      EXPECT_GE(nist::digits(number(k["chi-square"]), p.certified_rss), 6.0) << r.out;
      for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const std::string e = "E" + std::to_string(i);
        // This check has to come before k[e] is read, because operator[] of a map inserts a
        // missing key and count would then find it.
        ASSERT_TRUE(k.count(e)) << r.out;
        EXPECT_GE(nist::digits(number(k["P" + std::to_string(i)]), p.certified[i - 1]), 6.0)
            << r.out;
        // The errors are held to 3 digits, the parameters and the sum of squares to 6.
        EXPECT_GE(nist::digits(number(k[e]), p.certified_sd[i - 1]), 3.0) << r.out;
        EXPECT_TRUE(k.count("CI" + std::to_string(i))) << r.out;
      }
    }
  }
}

// The exact lines and their order, and a note on stderr for what is left out.
TEST_F(QvexFitStats, LinesInTheirOrderAndNotes) {
  nist_workspace("Misra1a", "*P1 * (1 - exp(-*P2 * x))", 2);
  Outcome r = run("--quiet --method lm --stats");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> keys;
  for (const std::string& l : lines(r.out)) keys.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(keys, (std::vector<std::string>{"iterations", "error", "P1", "P2", "points", "dof",
                                            "chi-square", "reduced-chi-square", "r-squared", "aic",
                                            "bic", "errors", "E1", "CI1", "E2", "CI2", "R1,2"}));
  auto k = keyed(r.out);
  double lo = 0, hi = 0;
  ASSERT_EQ(std::sscanf(k["CI1"].c_str(), "%lf %lf", &lo, &hi), 2);
  EXPECT_LT(lo, number(k["P1"]));
  EXPECT_GT(hi, number(k["P1"]));
  // Misra1a has 14 points and two parameters, so the reduced figure times 12 must give back the
  // sum. The tolerance is relative to that sum.
  EXPECT_NEAR(number(k["reduced-chi-square"]) * 12, number(k["chi-square"]),
              1e-12 * number(k["chi-square"]));
  const std::string r12 = k["R1,2"];  // "%.6g": six significant digits
  char six[32];
  // Formatting the value again must give the same text. Had the program printed -0.9876543, this
  // would give -0.987654 and the comparison would fail.
  std::snprintf(six, sizeof six, "%.6g", number(r12));
  EXPECT_EQ(r12, six);
  EXPECT_LT(number(r12), -0.9);

  // the absolute difference: the method refused, no errors, a note
  r = run("--quiet --method lm --objective sad --tolerance 1e-8 --max-iterations 5000 --stats");
  ASSERT_EQ(r.status, 0) << r.err;
  // Both messages come in spite of --quiet, and the exit status stays 0: falling back to the
  // simplex is no failure.
  EXPECT_EQ(r.err,
            "Levenberg-Marquardt needs a least-squares objective: the simplex fits the absolute "
            "difference\nnote: no standard errors for the absolute-difference "
            "objective\n");
  k = keyed(r.out);
  EXPECT_TRUE(k.count("points") && k.count("dof") && k.count("r-squared"));
  EXPECT_FALSE(k.count("chi-square") || k.count("E1") || k.count("CI1") || k.count("R1,2"));

  // a parameter on its limit (from a start on it: one beyond it is refused)
  nist_workspace("Misra1a", "*P1 * (1 - exp(-*P2 * x))", 2, false,
                 "parameter 1  200\nupper limit 1  200\n");
  r = run("--quiet --method lm --stats");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "note: P1 is at or within one step of a limit: no error for it\n");
  k = keyed(r.out);
  // Compared exactly, since a parameter held by its limit must be 200 and not merely close to it.
  // The correlation goes with the missing error of P1, while E2 stays.
  EXPECT_EQ(number(k["P1"]), 200.0);
  EXPECT_FALSE(k.count("E1") || k.count("R1,2"));
  EXPECT_TRUE(k.count("E2"));
}

// The sigma convention line: the sum of squares is scaled; a chi-square with
// known sigmas is absolute unless --scale-errors, which gives the figures of
// the sum of squares (the fixed sigma 1 leaves the residuals as they are).
TEST_F(QvexFitStats, SigmaConventionLines) {
  nist_workspace("Misra1a", "*P1 * (1 - exp(-*P2 * x))", 2);
  // The plain sum of squares must stay first: its figures are kept in the map below and the other
  // two cases are measured against them.
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"", "errors scaled by reduced chi-square"},
      {"--objective chi-fixed-sd", "errors absolute"},
      {"--objective chi-fixed-sd --scale-errors", "errors scaled by reduced chi-square"},
  };
  std::map<std::string, std::string> first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = run(std::string("--quiet --method lm --stats ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\n") + c.line + "\n"), std::string::npos) << r.out;
    auto k = keyed(r.out);
    ASSERT_TRUE(k.count("E1") && k.count("aic") && k.count("bic")) << r.out;
    if (first.empty()) {
      first = k;
      continue;
    }
    const double red = number(first["reduced-chi-square"]);
    const bool scaled = std::string(c.line) != "errors absolute";
    // With sigma 1 the scaled error is the absolute one times the root of the reduced chi-square.
    // A scaled error of 0.6 at a reduced chi-square of 0.01 therefore means an absolute one of 0.6
    // / 0.1 = 6.
    EXPECT_NEAR(number(k["E1"]), number(first["E1"]) / (scaled ? 1.0 : std::sqrt(red)),
                1e-6 * number(k["E1"]));
    const double chi2 = number(k["chi-square"]);
    // The 4 is twice the two parameters. Scaled errors go with the form for an unknown sigma, 14
    // ln(chi2 / 14) + 4; absolute ones with chi2 + 4.
    EXPECT_NEAR(number(k["aic"]), scaled ? 14 * std::log(chi2 / 14) + 4 : chi2 + 4, 1e-9);
  }
  EXPECT_EQ(run("--scale-errors").status, 2);  // it needs --stats
}

// The state file's "fit method " chooses LM; --method overrides it for one run
// and --save keeps the file's own choice.
TEST_F(QvexFitStats, MethodFromTheStateFileAndTheCommandLine) {
  nist_workspace("Misra1a", "*P1 * (1 - exp(-*P2 * x))", 2, false, "fit method  1\n");
  const std::string before = slurp(dir_ / "qvex.ini");
  // Runs before the simplex because that run saves its state to qvex.ini, and a fit after it would
  // no longer begin from the same start.
  Outcome lm = run("--quiet --tolerance 1e-10");
  Outcome simplex = run("--quiet --tolerance 1e-10 --max-iterations 20000 --method simplex --save");
  ASSERT_EQ(lm.status, 0) << lm.err;
  ASSERT_EQ(simplex.status, 0) << simplex.err;
  const double lm_iterations = number(keyed(lm.out)["iterations"]);
  const double simplex_iterations = number(keyed(simplex.out)["iterations"]);
  EXPECT_LT(lm_iterations, 100);
  // The iteration counts show which method ran: if LM took 20, the simplex has to take more than
  // 60.
  EXPECT_GT(simplex_iterations, 3 * lm_iterations);
  EXPECT_NE(slurp(dir_ / "qvex.ini").find("fit method  1\n"), std::string::npos);

  Outcome bad = run("--method newton");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unknown method newton (one of simplex, lm, simplex+lm)"),
            std::string::npos);
  bad = run("--stats --evaluate");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--stats needs a fit: it cannot go with --evaluate"), std::string::npos);
}

TEST_F(QvexFitStats, JsonReadsBack) {
  nist_workspace("Misra1a", "*P1 * (1 - exp(-*P2 * x))", 2, false,
                 "parameter 3  7 //a \"quoted\" label\n");
  // the model declares the third parameter that it does not use
  std::string src = slurp(dir_ / "model.c");
  // 18 is the length of the text searched for. Parameter 3 must be counted by the model because
  // the state holds it, and --vary 1,2 keeps it at 7.
  src.replace(src.find("verify(Ndat, 2, 0)"), 18, "verify(Ndat, 3, 0)");
  write("model.c", "double *P3;\n" + src);
  Outcome r = run("--quiet --tolerance 1e-10 --method simplex+lm --vary 1,2 --stats --json");
  ASSERT_EQ(r.status, 0) << r.err;
  Json j;
  ASSERT_TRUE(JsonReader(r.out).read(j)) << r.out;
  ASSERT_EQ(j.kind, Json::kObject);
  EXPECT_GT(j["iterations"].num, 0);
  EXPECT_GT(j["error"].num, 0);
  EXPECT_EQ(j["status"].str, "converged");
  EXPECT_EQ(j["objective"].str, "ssd");
  EXPECT_EQ(j["method"].str, "simplex+lm");
  const Json& params = j["parameters"];
  ASSERT_EQ(params.items.size(), 3u);
  EXPECT_EQ(params.items[0]["number"].num, 1);
  // The literals here and below are the certified Misra1a figures, written out because the Problem
  // returned by nist_workspace is not kept.
  EXPECT_GE(nist::digits(params.items[0]["value"].num, 2.3894212918E+02), 6.0);
  EXPECT_TRUE(params.items[1]["varied"].boolean);
  EXPECT_FALSE(params.items[2]["varied"].boolean);
  EXPECT_EQ(params.items[2]["value"].num, 7);
  EXPECT_EQ(params.items[2]["label"].str, "a \"quoted\" label");  // its text, without "//"
  EXPECT_EQ(params.items[0]["label"].kind, Json::kNull);
  const Json& st = j["statistics"];
  EXPECT_EQ(st["points"].num, 14);
  EXPECT_EQ(st["dof"].num, 12);
  EXPECT_GE(nist::digits(st["chi_square"].num, 1.2455138894E-01), 6.0);
  // The statistics list the two varied parameters, while the list above holds three. Two varied
  // parameters make one pair, hence one correlation.
  ASSERT_EQ(st["parameters"].items.size(), 2u);
  EXPECT_GE(nist::digits(st["parameters"].items[1]["error"].num, 7.2668688436E-06), 3.0);
  EXPECT_EQ(st["parameters"].items[1]["interval"].items.size(), 2u);
  ASSERT_EQ(st["correlations"].items.size(), 1u);
  EXPECT_EQ(st["correlations"].items[0]["i"].num, 1);
  EXPECT_EQ(st["correlations"].items[0]["j"].num, 2);
  EXPECT_LT(st["correlations"].items[0]["r"].num, -0.9);
  EXPECT_TRUE(st["notes"].items.empty());

  // figures a note leaves out are null, and the note is in the object too
  r = run("--quiet --objective sad --tolerance 1e-8 --max-iterations 5000 --stats --json");
  ASSERT_EQ(r.status, 0) << r.err;
  Json k;
  ASSERT_TRUE(JsonReader(r.out).read(k)) << r.out;
  EXPECT_EQ(k["method"].str, "simplex");
  // The member must be there and be null. An absent one would also come back as kNull, but the
  // lookup itself would then fail the test.
  EXPECT_EQ(k["statistics"]["chi_square"].kind, Json::kNull);
  EXPECT_EQ(k["statistics"]["parameters"].items[0]["error"].kind, Json::kNull);
  ASSERT_EQ(k["statistics"]["notes"].items.size(), 1u);
  EXPECT_EQ(k["statistics"]["notes"].items[0].str,
            "no standard errors for the absolute-difference objective");

  // without --stats there is no statistics member; an evaluation has no method
  r = run("--evaluate --json");
  ASSERT_EQ(r.status, 0) << r.err;
  Json e;
  ASSERT_TRUE(JsonReader(r.out).read(e)) << r.out;
  EXPECT_FALSE(e.has("statistics"));
  EXPECT_EQ(e["method"].kind, Json::kNull);
  EXPECT_EQ(e["iterations"].num, 0);
}

}  // namespace
