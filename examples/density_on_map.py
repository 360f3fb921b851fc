#!/usr/bin/python3
"""Visit density of a landscape raster on its map, from Python.

Opens a GeoTIFF with rioxarray and its start sites with geopandas (any
point layer GDAL reads; sites in another coordinate system, such as the
example's longitude and latitude, are brought into the raster's), counts
the visits of every cell with random_move.density, which places the sites
in their cells as random_move_gis import does and gives the visits back on
the raster's grid with its coordinate system (NoData cells NaN), writes
them as a GeoTIFF and draws fitness and visits side by side on the map.

    PYTHONPATH=build/python /usr/bin/python3 examples/density_on_map.py \\
        --raster examples/landscape.tif --sites examples/sites.geojson \\
        --moves 20000 --seed 42 --visits out/visits.tif --figure out/visits.png
"""
import argparse
import os
import sys

import geopandas
import numpy as np
import rioxarray
import xarray

import random_move
from atomic_output import replace_atomically

HERE = os.path.dirname(os.path.abspath(__file__))


def land_unit(land):
    crs = land.rio.crs
    return "map units" if crs is None else crs.linear_units


def draw(path, fitness, visits, sites, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2), constrained_layout=True)
    fitness.where(fitness > 0).plot.imshow(ax=left, cmap="viridis",
                                           cbar_kwargs={"label": "fitness", "shrink": 0.85})
    left.set_title("fitness (blank: NoData or 0, never entered)")
    np.log10(visits + 1).plot.imshow(ax=right, cmap="magma",
                                     cbar_kwargs={"label": "log10(1 + visits)", "shrink": 0.85})
    right.set_title("visits (blank: NoData)")
    for axes in (left, right):
        axes.scatter(sites.geometry.x, sites.geometry.y, marker="x", color="white", s=40)
        axes.set_aspect("equal")
        axes.ticklabel_format(useOffset=False, style="plain")
        axes.xaxis.set_major_locator(MaxNLocator(4))
        axes.set_xlabel(f"x ({land_unit(fitness)})")
        axes.set_ylabel(f"y ({land_unit(fitness)})")
    figure.suptitle(title)
    replace_atomically(path, lambda temporary: figure.savefig(temporary, dpi=100))
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--raster", default=os.path.join(HERE, "landscape.tif"))
    parser.add_argument("--sites", default=os.path.join(HERE, "sites.geojson"),
                        help="a point layer of start sites")
    parser.add_argument("--moves", type=int, default=20000)
    parser.add_argument("--shift-size", type=int, default=1000)
    parser.add_argument("--seed", type=lambda text: int(text, 0), default=None,
                        help="0 to 2**64 - 1 (decimal or 0x...); default: a fresh one")
    parser.add_argument("--visits", default="visits.tif", help="the GeoTIFF written")
    parser.add_argument("--figure", default="visits.png", help="the picture written")
    args = parser.parse_args(argv)

    opened = rioxarray.open_rasterio(args.raster, masked=True)
    if not isinstance(opened, xarray.DataArray):   # subdatasets, as of a NetCDF file
        parser.error(f"{args.raster} holds several rasters: name one (NETCDF:file:variable)")
    land = opened.squeeze("band", drop=True)
    sites = geopandas.read_file(args.sites)
    visits = random_move.density(land, sites, args.moves, args.shift_size, seed=args.seed)
    replace_atomically(args.visits,
                       lambda temporary: visits.rio.to_raster(temporary, compress="DEFLATE"))
    draw(args.figure, land, visits, sites.to_crs(land.rio.crs),
         f"{len(sites)} sites x {args.moves} moves on {os.path.basename(args.raster)}, "
         f"seed {visits.attrs['seed']}")
    rows, columns = visits.shape
    print(f"{args.visits}: {rows} x {columns} cells, {int(visits.sum())} visits, "
          f"seed {visits.attrs['seed']}; {args.figure}: fitness and visits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
