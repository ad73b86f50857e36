/*
 * Checks how include and exclude boxes turn into the mask column, where 0 keeps a point in the fit
 * and 1 leaves it out. Boxes go into the region ring through add_region, and compute_masks applies
 * them in the order they were added. While a fit is shown, adding or removing a region also
 * recomputes the masks and the error; otherwise the tests call compute_masks themselves.
 */
#include "workspace/regions.h"

#include <gtest/gtest.h>

#include <vector>

#include "workspace/workspace.h"

namespace qvex {
namespace {

// Points (i, i) for i = 0..9.
std::unique_ptr<DataSet> diagonal(int n = 10) {
  auto d = std::make_unique<DataSet>();
  d->npoints = n;
  d->ncols = 5;
  d->values.assign(static_cast<size_t>(5 * n), 0.0);
  for (int i = 0; i < n; ++i) {
    // Columns 0 and 1 are x and y; the other three stay zero, so no point starts out masked.
    d->column(0)[i] = i;
    d->column(1)[i] = i;
  }
  return d;
}

std::vector<int> masks(const Workspace& ws) {
  std::vector<int> out;
  const DataSet& d = *ws.data;
  for (int i = 0; i < d.npoints; ++i) out.push_back(static_cast<int>(d.column(d.mask_col())[i]));
  return out;
}

void add(Workspace& ws, double x1, double y1, double x2, double y2, bool include) {
  PlotRect r{x1, y1, x2, y2};
  ASSERT_TRUE(add_region(ws, &r, include).ok());
}

// If the first region is an include, points outside it start masked; if it is an exclude, they
// start unmasked. Later regions overwrite earlier ones: excluding 0 to 5 and then including 4 to 7
// masks only points 0 to 3, as 4 and 5 are cleared again.
TEST(ComputeMasks, OrderOfRegionsDecides) {
  struct Case {
    const char* name;
    std::vector<std::pair<PlotRect, bool>> regions;
    std::vector<int> want;
  } cases[] = {
      {"no regions", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"one include", {{{2, 2, 4, 4}, true}}, {1, 1, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"exclude then overlapping include",
       {{{0, 0, 5, 5}, false}, {{4, 4, 7, 7}, true}},
       {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"include then exclude inside",
       {{{1, 1, 8, 8}, true}, {{3, 3, 4, 4}, false}},
       {1, 0, 0, 1, 1, 0, 0, 0, 0, 1}},
      {"corners in any order, borders inside",
       {{{6, 6, 3, 3}, false}},
       {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.data = diagonal();
    for (const auto& [r, inc] : c.regions) add(ws, r.x1, r.y1, r.x2, r.y2, inc);
    compute_masks(ws);
    EXPECT_EQ(masks(ws), c.want);
  }
}

TEST(ComputeMasks, LogAxisMapsNonPositiveToMinus1e308) {
  Workspace ws;
  ws.data = diagonal(3);  // x = 0, 1, 2
  ws.data->column(0)[0] = -1;
  ws.data->column(0)[1] = 0;
  ws.data->column(0)[2] = 100;  // log10 = 2
  ws.data->column(1)[0] = ws.data->column(1)[1] = ws.data->column(1)[2] = 1;
  ws.settings.options.x_axis_log = 1;
  // The box is in log units, so 1.5 to 2.5 catches only x = 100, whose log10 is 2.
  add(ws, 1.5, 0, 2.5, 2, false);
  compute_masks(ws);
  EXPECT_EQ(masks(ws), (std::vector<int>{0, 0, 1}));
  // Borders count as inside, so a box starting at exactly -1e308 catches the points with x = -1
  // and x = 0.
  add(ws, -1e308, 0, 0, 2, false);
  compute_masks(ws);
  EXPECT_EQ(masks(ws), (std::vector<int>{1, 1, 1}));
}

TEST(ComputeMasks, CapturesProviderInitialisation) {
  Workspace ws;
  ws.data = diagonal();
  ws.params.nparams = 3;
  compute_masks(ws);
  EXPECT_TRUE(ws.provider_init.init_pending);
  EXPECT_EQ(ws.provider_init.npoints, 10);
  EXPECT_EQ(ws.provider_init.ncols, 5);
  EXPECT_EQ(ws.provider_init.nparams, 3);
  // Addresses are compared here: the provider is given the data set's own buffer and the live
  // value_ref table.
  EXPECT_EQ(ws.provider_init.values, ws.data->values.data());
  EXPECT_EQ(ws.provider_init.value_ref, ws.params.marks.value_ref.data());
}

TEST(Regions, TextAndRemoval) {
  Workspace ws;
  ws.data = diagonal();
  // The x corners come in descending order, and the stored text has them sorted.
  add(ws, 3.5, 1, 1.25, 2, true);
  EXPECT_EQ(ws.view.region_ring.current()->text, "1.25 1 3.5 2");
  EXPECT_EQ(ws.view.region_ring.current()->mark, 1);
  add(ws, 0, 0, 1, 1, false);
  remove_last_region(ws);
  ASSERT_EQ(ws.view.region_ring.count(), 1);
  EXPECT_EQ(ws.view.region_ring.current()->text, "1.25 1 3.5 2");
  add(ws, 0, 0, 1, 1, false);
  add(ws, 5, 5, 6, 6, false);
  remove_last_region(ws);
  EXPECT_EQ(ws.view.region_ring.current()->text, "0 0 1 1");  // newest remaining
  remove_all_regions(ws);
  EXPECT_TRUE(ws.view.region_ring.empty());
}

TEST(Regions, WithoutBoxOrData) {
  Workspace ws;
  PlotRect r{0, 0, 1, 1};
  EXPECT_TRUE(add_region(ws, &r, true).ok());  // no data: nothing happens
  EXPECT_TRUE(ws.view.region_ring.empty());
  ws.data = diagonal();
  Status s = add_region(ws, nullptr, false);
  EXPECT_EQ(s.message, "Draw box around desired region first (button 2).");
  EXPECT_TRUE(ws.view.region_ring.empty());
}

// Used as the objective so that the error equals the number of unmasked points, which makes a mask
// update visible in error_value.
double count_included(const DataSet& d, const FitOptions&) {
  double n = 0;
  for (int i = 0; i < d.npoints; ++i) n += d.column(d.mask_col())[i] == 0.0;
  return n;
}

TEST(Regions, ChangeReevaluatesErrorOnlyWhenFitShown) {
  Workspace ws;
  ws.data = diagonal();
  ws.objectives[ws.settings.options.residual_type] = count_included;
  compute_masks(ws);
  add(ws, 0, 0, 4, 4, false);
  EXPECT_EQ(ws.fit.error_value, 0.0);  // fit not shown: masks unchanged, no error
  EXPECT_EQ(masks(ws)[0], 0);
  ws.fit.fit_valid = true;
  add(ws, 8, 8, 9, 9, false);
  // The first box was added while no fit was shown, yet it counts now: points 0 to 4 and 8 to 9
  // are masked, leaving 5, 6 and 7. Removing the second box brings back 8 and 9, giving 5.
  EXPECT_EQ(ws.fit.error_value, 3.0);
  remove_last_region(ws);
  EXPECT_EQ(ws.fit.error_value, 5.0);
  remove_all_regions(ws);
  EXPECT_EQ(ws.fit.error_value, 10.0);
}

}  // namespace
}  // namespace qvex
