"""The help text of each algorithm, as the Processing dialog shows it
beside the parameters."""

_LAW = (
    "<p><b>The law.</b> Each move, a point stays or steps to one of its 8 neighbours with "
    "chances in proportion to their fitness (its own cell's included), and never enters a "
    "cell of fitness 0: NoData cells and the frame the raster is put in are 0. Each point "
    "walks on its own random stream, so the points are independent and the result does not "
    "depend on the number of threads.</p>")

_SHIFT = (
    "<p><b>Shift size</b> is how finely each cell's nine chances are resolved: each becomes "
    "a whole number of slots out of the shift size, and the walk follows that table "
    "exactly, so the shift size changes the walk itself. A chance below "
    "1 / (2 &times; shift size) is never taken (a faint path may become a wall), and "
    "differences smaller than a slot vanish; 1000 is a good start, larger for a landscape "
    "of nearly equal values such as an elevation model. It costs no time per move.</p>")

_VALUES = (
    "<p><b>The raster</b> is read as <tt>random_move_gis import</tt> reads it: the band "
    "chosen (a raster of several bands needs one), the band's own scale and offset applied, "
    "NoData never entered, and the values taken as fitness or as resistance, whose inverse "
    "is the fitness (an infinite resistance is never entered). A negative fitness, or a "
    "resistance of 0 or less, is refused with its cell.</p>"
    "<p><b>Starts</b> are a point layer in any coordinate system, brought into the "
    "raster's (one point a feature, each on the cell that holds it; a point off the raster "
    "is refused), or a number of random starts drawn uniformly among the cells of positive "
    "fitness.</p>")

_EXACT = (
    "<p><b>Exact.</b> The points' distribution is propagated through the walk's own law "
    "(the same table of slots) instead of being sampled: no noise, no seed (but for random "
    "starts), the same doubles on any number of threads, as <tt>random_move_density "
    "-exact</tt> writes them. Its cost is the cells the points can reach times the moves, "
    "where sampling's is the points times the moves.</p>")

_SEED = (
    "<p><b>Seed.</b> Leave it empty for a new run: the seed drawn is logged and written in "
    "the output's metadata (<tt>random_move_seed</tt>; <tt>gdalinfo</tt> shows it). Give "
    "the same seed, with the same inputs, to repeat a run exactly, on any number of "
    "threads: the random starts and every walk come from it.</p>")

DENSITY = (
    "<p>How often points that move over the raster visit each cell: each point's start once, "
    "then the cell after each of its moves, so the visits add up to points &times; "
    "(moves + 1). The output lies on the raster's grid, with its coordinate system, NoData "
    "where the raster has NoData; with the same seed it equals <tt>random_move_density "
    "-seed</tt> on the raster imported by <tt>random_move_gis import</tt>, cell for "
    "cell.</p>" + _LAW + _SHIFT + _VALUES + _SEED +
    "<p>It opens with a logarithmic colour ramp (cells never visited clear). Cancel stops "
    "the walk within a tenth of a second and writes nothing.</p>")

TRACKS = (
    "<p>The walks themselves: one line a point, in the raster's coordinate system, with a "
    "vertex at the centre of its start cell and then of the cell after each move (a stay "
    "included, so vertex k is move k), and the attributes <tt>point</tt> (from 0) and "
    "<tt>moves</tt>, as <tt>random_move_gis export -tracks</tt> makes them. The walks are "
    "those the visit density counts with the same seed. Every position is kept in memory "
    "(8 bytes a move), so keep this for few points or few moves; a study that does not fit "
    "is refused before it starts.</p>" + _LAW + _SHIFT + _VALUES + _SEED)

EXACT = (
    "<p>The expected visits of every cell: for each point, its start once and then, after "
    "each move, the chance that it stands there, summed over the points (they add up to "
    "points &times; (moves + 1)). Float64 on the raster's grid, NoData where the raster has "
    "NoData; for the same inputs it equals <tt>random_move_density -exact</tt> on the raster "
    "imported by <tt>random_move_gis import</tt>, cell for cell, and is what the visit "
    "density tends to as points are added.</p>" + _LAW + _EXACT + _SHIFT + _VALUES +
    "<p><b>Seed.</b> Only random starts are drawn: their seed is logged and written in the "
    "output's metadata; give it again to draw the same starts.</p>")

FINAL = (
    "<p>Where the points end up: the expected number of points on each cell after the last "
    "move (adding up to the points), the dispersal kernel of the starts, as "
    "<tt>random_move_density -exact -final</tt> writes it. Float64 on the raster's grid, "
    "NoData where the raster has NoData.</p>" + _LAW + _EXACT + _SHIFT + _VALUES +
    "<p><b>Seed.</b> Only random starts are drawn: their seed is logged and written in the "
    "output's metadata; give it again to draw the same starts.</p>")

CONNECTIVITY = (
    "<p>Which patches are connected: points walk over the raster as for the visit density, "
    "and each point's source is the patch of its start cell (0 outside every patch); it "
    "reaches patch j (not its source, not 0) on the first move that ends on one of j's "
    "cells. After each move onto a cell whose chance of death p is above 0, the point dies "
    "with chance p and takes no more moves. With the same seed the outputs equal "
    "<tt>random_move_density -patches -mortality -connectivity -deaths</tt> on the layers "
    "imported by <tt>random_move_gis import</tt>, row for row and cell for cell.</p>"
    "<p><b>Patches</b> are a raster of ids on the fitness raster's grid (its size, "
    "geotransform and coordinate system; NoData is no patch), or a polygon layer with an "
    "integer <b>Patch id field</b> (Integer or Integer64; a shapefile often stores whole "
    "numbers as reals: <tt>ogr2ogr -sql \"SELECT CAST(ID_2 AS INTEGER) AS id FROM "
    "lux\"</tt> makes an integer field of one), burned onto the grid as <tt>random_move_gis "
    "import -patches -patch_field</tt> burns it: a cell whose centre lies inside a polygon "
    "takes its id, a later feature over an earlier one, the layer brought into the "
    "raster's coordinate system. Ids are 0 (no patch) or whole numbers from 1 to "
    "2147483647. <b>Mortality</b>, optional, is a raster of chances in [0, 1] on the same "
    "grid (NoData: no death); without it nobody dies.</p>"
    "<p><b>Outputs.</b> The connectivity table (a CSV file or a table layer) has one row a "
    "pair of a source and a destination that a point reached, in order of source then "
    "destination, with the columns of <tt>random_move_density -connectivity</tt>: source, "
    "destination, started (points that started in the source), reached, share (reached / "
    "started) with its 95 % interval share_low to share_high, and the move of arrival: "
    "mean, median, 10th and 90th percentiles. The links are the same rows as lines from the "
    "source patch's centre to the destination's (the centroid of each patch's cells, as "
    "<tt>random_move_gis export -links</tt> draws them; a row of source 0 has no line), "
    "opened as arrows whose width grows with the share reached. The deaths raster counts "
    "the points that died on each cell.</p>" + _LAW + _SHIFT + _VALUES + _SEED +
    "<p>Cancel stops the walk within a tenth of a second and writes nothing.</p>")
