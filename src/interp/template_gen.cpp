/*
 * Builds the skeleton fit-function source line by line: an empty sentinel, the count macros, the
 * fixed head, the extra column and parameter declarations, then the fixed tail. The fixed blocks
 * are string tables, and what lies between them is formatted from the data set and the parameter
 * table. Any append that fails ends the build at once.
 */
#include "interp/template_gen.h"

#include <cstdio>
#include <string>

namespace qvex::interp {
namespace {

constexpr const char* kHead[] = {
    "",
    "char firsttime = 1;",
    "int Ndat;",
    "/* consider the data arrays to be datx[Ndat] etc. */",
    "double *datx,*daty,*datt;",
    "",
    "/* Additional data columns as specified by NADD if any */",
    "/* have the format double *dat2,*dat3 etc. */",
};

constexpr const char* kTail[] = {
    "",
    "main()",
    "   {",
    "   if (!verify(Ndat,NPARAM,NADD)) exit(1);",
    "   /* do not put anything else in here */",
    "   }",
    "",
    "fitfunc()",
    "   {",
    "   int i;",
    "   if (firsttime)",
    "      {",
    "      /* start up code goes in here */",
    "      firsttime = 0;",
    "      }",
    "   for (i = 0;i < Ndat;i++)",
    "      {",
    "      /* edit the contents of this loop as necessary */",
    "      /* to calculate datt as a function of the data */",
    "      /* and parameters */",
    "      datt[i] = ; ",
    "      }",
    "   }",
    "",
};

std::string format_int(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

Status generate_template(TextList& lines, const DataSet* data, const ParamTable& params) {
  if (data == nullptr) return Status::failure("no data loaded");
  lines.clear();
  ListItem* cursor = nullptr;
  // The appends share one cursor. It starts null and points at the new item afterwards, which the
  // numbering of the first line below relies on.
  auto add = [&](const std::string& text) {
    Status st = lines.add_item(cursor, text, true);
    return st.ok();
  };
  const Status out_of_memory = Status::failure("out of dynamic memory");

  if (!add("")) return out_of_memory;
  cursor->number = 0;
  const int n = params.nparams;
  const int ncols = data->ncols;
  if (!add(format_int("#define NPARAM %d", n))) return out_of_memory;
  if (!add(format_int("#define NADD %d", ncols - 5))) return out_of_memory;
  for (const char* line : kHead)
    if (!add(line)) return out_of_memory;
  // With 7 columns NADD is 2 and this declares dat2 and dat3; with 5 columns nothing is declared.
  for (int k = 2; k <= ncols - 4; ++k)
    if (!add(format_int("double *dat%d;", k))) return out_of_memory;
  if (!add("") || !add("/* The Parameters */")) return out_of_memory;
  // Parameters count from 1. The second bound keeps the index inside the label table, and a null
  // label leaves just the declaration.
  for (int i = 1; i <= n && i < kParamSlots; ++i) {
    const auto& label = params.label[static_cast<size_t>(i)];
    std::string line = format_int("double *P%d;    ", i) + (label ? *label : std::string()) + " ";
    if (!add(line)) return out_of_memory;
  }
  for (const char* line : kTail)
    if (!add(line)) return out_of_memory;
  return Status::success();
}

}  // namespace qvex::interp
