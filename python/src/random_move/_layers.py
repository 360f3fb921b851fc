"""The layers beside a landscape, patches and mortality, as connectivity()
and density() take them: arrays, masked arrays or rasters, framed as the
landscape is and, beside a raster, placed on its grid as random_move_gis
import places a layer raster (by the compiled module's code)."""
from __future__ import annotations

import sys
import warnings
from typing import Any, Optional, Tuple

import numpy as np

from . import _core
from ._array_landscape import Landscape
from ._rasters import RasterLandscape, crs_name


def _raster_layer(layer: Any,
                  name: str) -> Optional[Tuple[np.ndarray, np.ndarray, Any, Any, str]]:
    """A raster layer's (values as float64, valid cells, affine transform or
    None when unknown, coordinate system or None, name); NoData and NaN
    cells are not valid. None when `layer` is no raster."""
    xarray = sys.modules.get("xarray")
    if xarray is not None and isinstance(layer, xarray.DataArray):
        grid = layer.squeeze()
        source = str(grid.encoding.get("source") or layer.encoding.get("source") or name)
        if not hasattr(grid, "rio"):
            # Without rioxarray, its values alone, as an array's.
            values = np.array(grid.values, dtype=np.float64)
            return values, ~np.isnan(values), None, None, source
        grid = grid.transpose(grid.rio.y_dim, grid.rio.x_dim)
        values = np.array(grid.values, dtype=np.float64)
        valid = ~np.isnan(values)
        nodata = grid.rio.nodata
        if nodata is not None and not np.isnan(nodata):
            valid &= np.asarray(grid.values) != nodata
        return values, valid, grid.rio.transform(), grid.rio.crs, source
    rasterio = sys.modules.get("rasterio")
    if rasterio is not None:
        dataset, band = None, 1
        if isinstance(layer, rasterio.Band):
            dataset, band = layer.ds, layer.bidx
        elif isinstance(layer, rasterio.io.DatasetReaderBase):
            dataset = layer
        if dataset is not None:
            masked = dataset.read(band, masked=True)
            values = np.array(np.ma.getdata(masked), dtype=np.float64)
            valid = ~np.ma.getmaskarray(masked) & ~np.isnan(values)
            return (values, valid, dataset.transform, dataset.crs if dataset.crs else None,
                    str(dataset.name))
    return None


_MEANINGS = {"patches": "no patch", "mortality": "chance 0"}


def layer_of(land: Landscape, layer: Any, name: str) -> Any:
    """The layer framed as the landscape is: beside a raster, a raster
    placed on its grid as random_move_gis import places a layer raster (its
    own cells on the same grid, else the cell under each cell's centre;
    NoData and centres outside 0), or an array of the raster's own shape,
    which gets the zero frame; beside an array, an array (masked cells 0) of
    the landscape's shape, frame included, or a raster of that shape."""
    if layer is None:
        return None

    raster = _raster_layer(layer, name)
    if raster is not None and raster[2] is None:
        values, valid = raster[0], raster[1]
        values[~valid] = 0
        layer, raster = values, None
    if isinstance(land, RasterLandscape):
        if raster is not None:
            values, valid, transform, crs, source = raster
            if crs is not None and land.crs is not None and crs != land.crs:
                raise ValueError(
                    f"{name} ({source}) is in the coordinate system {crs_name(crs)}, but the "
                    f"landscape raster in {crs_name(land.crs)}: bring it onto the landscape's "
                    "(rioxarray's rio.reproject_match) or read it with random_move_gis import "
                    f"-{name}")
            rows, columns = land.shape
            framed, warning = _core.place_layer(
                values, valid, tuple(float(t) for t in transform.to_gdal()), land.gdal_transform,
                rows, columns, land.name, source, _MEANINGS[name])
            if warning:
                warnings.warn(warning[len("warning: "):].rstrip("\n"), UserWarning, stacklevel=3)
            return framed
        values = np.ma.filled(np.ma.asarray(layer), 0) if isinstance(
            layer, np.ma.MaskedArray) else np.asarray(layer)
        if values.ndim == 2 and values.shape == land.shape:
            framed = np.zeros(land.values.shape, dtype=np.float64)
            framed[1:-1, 1:-1] = values
            return framed
        return values  # refused for its shape
    if raster is not None:
        values, valid = raster[0], raster[1]
        values[~valid] = 0
        return values
    if isinstance(layer, np.ma.MaskedArray):
        return np.ma.filled(layer, 0)
    return layer
