#!/usr/bin/python3
"""Visit density of a landscape raster, from Python.

Reads a GeoTIFF's first band with GDAL's Python bindings (NoData cells
become fitness 0, which points never enter), adds the zero frame, counts the
visits of every cell with random_move.density, writes them as a GeoTIFF with
the raster's geotransform and CRS, and draws fitness and visits side by side
with matplotlib.

Start positions are raster pixels (row, column), one per line as in an
original coordinates file: the interior coordinates of the framed landscape
are the raster's pixels.

    PYTHONPATH=build/python examples/density_from_geotiff.py \\
        --raster examples/landscape.tif --starts examples/starts.txt \\
        --moves 5000 --seed 7 --visits out/visits.tif --figure out/visits.png
"""
import argparse
import os
import sys

import numpy as np
from osgeo import gdal

import random_move
from atomic_output import replace_atomically

gdal.UseExceptions()
HERE = os.path.dirname(os.path.abspath(__file__))


def read_landscape(path):
    """The raster's first band as fitness with its zero frame, and the raster."""
    raster = gdal.Open(path)
    band = raster.GetRasterBand(1)
    values = band.ReadAsArray().astype(np.float64)
    nodata = band.GetNoDataValue()
    if nodata is not None:
        values[values == nodata] = 0
    values[~np.isfinite(values)] = 0
    return random_move.add_frame(values), raster


def write_visits(path, visits, raster):
    """The interior visits as a UInt64 GeoTIFF with the raster's georeference."""
    def write(temporary):
        out = gdal.GetDriverByName("GTiff").Create(temporary, raster.RasterXSize,
                                                   raster.RasterYSize, 1, gdal.GDT_UInt64,
                                                   ["COMPRESS=DEFLATE"])
        out.SetGeoTransform(raster.GetGeoTransform())
        out.SetProjection(raster.GetProjection())
        out.GetRasterBand(1).WriteArray(visits)
        out.FlushCache()
        out = None  # closes the file, so that it is complete before the rename
    replace_atomically(path, write)


def draw(path, fitness, visits, starts, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.colors import LogNorm

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2), constrained_layout=True)
    shown = left.imshow(np.ma.masked_equal(fitness, 0), cmap="viridis")
    left.set_title("fitness (blank: 0, never entered)")
    figure.colorbar(shown, ax=left, shrink=0.85)
    counted = np.ma.masked_equal(visits, 0)
    shown = right.imshow(counted, cmap="magma",
                         norm=LogNorm(vmin=1, vmax=max(int(counted.max() or 1), 2)))
    right.set_title("visits (log scale; blank: none)")
    figure.colorbar(shown, ax=right, shrink=0.85)
    for axes in (left, right):
        axes.scatter(starts[:, 1], starts[:, 0], marker="x", color="white", s=40,
                     label="starts")
        axes.set_xlabel("column y")
        axes.set_ylabel("row x")
    figure.suptitle(title)
    replace_atomically(path, lambda temporary: figure.savefig(temporary, dpi=100))
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--raster", default=os.path.join(HERE, "landscape.tif"))
    parser.add_argument("--starts", default=os.path.join(HERE, "starts.txt"),
                        help="start pixels, one 'row column' per line")
    parser.add_argument("--moves", type=int, default=5000)
    parser.add_argument("--shift-size", type=int, default=1000)
    parser.add_argument("--seed", type=lambda text: int(text, 0), default=None,
                        help="0 to 2**64 - 1 (decimal or 0x...); default: a fresh one")
    parser.add_argument("--visits", default="visits.tif", help="the GeoTIFF written")
    parser.add_argument("--figure", default="visits.png", help="the picture written")
    args = parser.parse_args(argv)

    fitness, raster = read_landscape(args.raster)
    starts = random_move.read_starts(args.starts)
    visits = random_move.density(fitness, starts, args.moves, args.shift_size, seed=args.seed)
    interior = visits[1:-1, 1:-1]
    write_visits(args.visits, interior, raster)
    draw(args.figure, fitness[1:-1, 1:-1], interior, starts,
         f"{len(starts)} points x {args.moves} moves on {os.path.basename(args.raster)}")
    print(f"{args.visits}: {int(interior.sum())} visits of {interior.size} cells; "
          f"{args.figure}: fitness and visits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
