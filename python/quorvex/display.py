"""How a fit result shows itself: a parameter table in notebooks, a plot with matplotlib."""

import html
import math

from ._quorvex import FitResult


def _figure(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    return "%.6g" % value


def result_html(result):
    """The parameter table (value, standard error, 95% interval) and the statistics, as HTML."""
    rows = {number: i for i, number in enumerate(result.varied)}
    lines = ["<table>",
             "<caption>%s after %d iterations, error %s (%s, %s)</caption>" % (
                 html.escape(result.outcome), result.iterations, _figure(result.error),
                 html.escape(result.method), html.escape(result.objective)),
             "<tr><th>P</th><th>label</th><th>value</th><th>standard error</th>"
             "<th>95% interval</th></tr>"]
    for number, (value, label) in enumerate(zip(result.values, result.labels), start=1):
        error = interval = ""
        if number in rows and result.has_statistics:
            i = rows[number]
            error = _figure(float(result.standard_errors[i]))
            low, high = (float(v) for v in result.intervals[i])
            if not (math.isnan(low) or math.isnan(high)):
                interval = "%s &ndash; %s" % (_figure(low), _figure(high))
        elif number not in rows:
            error = "fixed"
        lines.append("<tr><td>%d</td><td>%s</td><td>%.10g</td><td>%s</td><td>%s</td></tr>" % (
            number, html.escape(label), value, error, interval))
    lines.append("</table>")
    if result.has_statistics:
        figures = [("points", result.points), ("dof", result.dof),
                   ("chi-square", _figure(result.chi_square)),
                   ("reduced chi-square", _figure(result.reduced_chi_square)),
                   ("R&sup2;", _figure(result.r_squared))]
        lines.append("<p>" + ", ".join("%s %s" % f for f in figures if f[1] != "") + "</p>")
        for note in result.notes:
            lines.append("<p>note: %s</p>" % html.escape(note))
    return "\n".join(lines)


def plot(result, figure=None):
    """Draws the data, the fit and the residuals of `result` with matplotlib and
    returns the figure (a new one unless `figure` is given). Points the fit did
    not use are drawn hollow."""
    try:
        import matplotlib.pyplot as pyplot
    except ImportError:
        raise ImportError("quorvex.plot needs matplotlib (Debian package python3-matplotlib)") \
            from None
    if result.data is None:
        raise ValueError("the result holds no data to draw")
    x, y, fit, used = result.data
    if figure is None:
        figure = pyplot.figure()
    top, bottom = figure.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1]})
    top.plot(x[used], y[used], "o", markersize=3, label="data")
    if not used.all():
        top.plot(x[~used], y[~used], "o", markersize=3, fillstyle="none", label="not fitted")
    order = x.argsort()
    top.plot(x[order], fit[order], "-", label="fit")
    top.legend()
    top.set_ylabel("y")
    top.set_title("%s, error %s" % (result.outcome, _figure(result.error)))
    bottom.axhline(0.0, color="grey", linewidth=0.8)
    bottom.plot(x[used], (y - fit)[used], ".", markersize=3)
    bottom.set_ylabel("residual")
    bottom.set_xlabel("x")
    return figure


FitResult._repr_html_ = result_html
