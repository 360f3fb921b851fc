"""Rasters with coordinates as landscapes: an xarray.DataArray whose grid
and coordinate system rioxarray reads, an open rasterio dataset, or one band
of one (rasterio.band(dataset, B)).

The band is framed and its start sites placed by the georeference library
that random_move_gis import uses (through _core), so a raster gives here
the fitness grid and the start cells the program gives for it: a band
stored scaled holds stored value x scale + offset; NoData and NaN cells
become fitness 0, never entered, and are NaN in the visits; a value no
fitness can be is refused in the import's words. Starts beside a raster are
map points in its coordinate system, an n x 2 array of x and y or a
geopandas GeoDataFrame (or GeoSeries) of points, which is brought into the
raster's system when it is in another.

xarray, rioxarray, rasterio, geopandas and pyproj are optional: a raster or
a GeoDataFrame can only be one if the caller has imported its module, so
nothing is imported here until one is passed."""
from __future__ import annotations

import importlib
import sys
import warnings
from typing import Any, Optional, Tuple

import numpy as np

from . import _core
from ._array_landscape import Landscape, StartWarning

# What each optional module is needed for, and its Debian package.
_PACKAGES = {"rioxarray": "python3-rioxarray", "xarray": "python3-xarray",
             "pyproj": "python3-pyproj"}


def _need(module: str, why: str) -> Any:
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"{why} needs {module}, which is not installed (Debian: "
                          f"{_PACKAGES[module]})") from None


def raster_landscape(fitness: Any, resistance: bool = False) -> Optional["RasterLandscape"]:
    """The landscape of a raster with coordinates, or None for anything
    else (which is then taken as a plain or masked array). With
    `resistance` its values are resistances, the fitness their inverse."""
    xarray = sys.modules.get("xarray")
    if xarray is not None and isinstance(fitness, xarray.DataArray):
        return _from_data_array(fitness, resistance)
    rasterio = sys.modules.get("rasterio")
    if rasterio is not None:
        if isinstance(fitness, rasterio.Band):
            return _from_rasterio(fitness.ds, fitness.bidx, resistance)
        if isinstance(fitness, rasterio.io.DatasetReaderBase):
            return _from_rasterio(fitness, None, resistance)
    return None


class RasterLandscape(Landscape):
    """A raster's band in its zero frame. Starts are map points placed in
    their cells; visits are a DataArray on the raster's grid."""

    def __init__(self, values: np.ndarray, no_data: np.ndarray, transform: Any, crs: Any,
                 name: str, coords: Any, dims: Tuple[str, str]) -> None:
        super().__init__(values)
        self.no_data = no_data      # the raster's NoData and NaN cells
        self.transform = transform  # an affine.Affine
        self.crs = crs              # a rasterio CRS, or None
        self.name = name            # the raster as messages name it
        self.coords = coords        # the grid's coordinates, None: from the transform
        self.dims = dims            # (y, x)
        self._stuck = ""            # the warning of the starts placed last

    @property
    def gdal_transform(self) -> Tuple[float, ...]:
        return tuple(float(t) for t in self.transform.to_gdal())

    @property
    def shape(self) -> Tuple[int, int]:
        rows, columns = self.values.shape
        return rows - 2, columns - 2

    def cells(self, starts: Any) -> np.ndarray:
        given, at, system, reason = self._map_points(starts)
        cells, self._stuck = _core.place_sites(at, given, self.gdal_transform, self.values,
                                               "starts", self.name, system, reason)
        return cells

    def warn_stuck(self, cells: np.ndarray, stacklevel: int) -> None:
        if self._stuck:
            warnings.warn(self._stuck, StartWarning, stacklevel=stacklevel + 1)

    def weights(self, weights: Any) -> Any:
        """Weights on the raster's cells, framed as its band is."""
        array = np.asarray(weights)
        if array.ndim == 3 and array.shape[0] == 1:
            array = array[0]
        if array.shape != self.shape:
            shown = " x ".join(str(size) for size in array.shape) or "a scalar"
            raise ValueError(f"weights must have the shape of the raster, {self.shape[0]} x "
                             f"{self.shape[1]}, not {shown}")
        return _core.add_frame(array)

    def start_places(self, cells: np.ndarray) -> np.ndarray:
        """Drawn cells as the map x, y of their centres."""
        return _core.cell_centres(cells, self.gdal_transform)

    def check_visits(self) -> None:
        _need("xarray", "the visits of a raster, an xarray.DataArray,")
        _need("rioxarray", "the visits of a raster, with its coordinate system,")

    def visits(self, counts: np.ndarray, seed: Optional[int], name: str = "visits") -> Any:
        xarray = _need("xarray", "the visits of a raster, an xarray.DataArray,")
        _need("rioxarray", "the visits of a raster, with its coordinate system,")
        coords = self.coords
        if coords is None:
            # The coordinates rioxarray gives a raster it opens: 1-D x and y
            # of the cell centres, or 2-D xc and yc for a rotated one.
            rows, columns = self.shape
            grids = importlib.import_module("rioxarray.rioxarray")
            centres = grids.affine_to_coords(self.transform, columns, rows)
            if centres["x"].ndim == 1:
                coords = {"y": centres["y"], "x": centres["x"]}
            else:
                coords = {"xc": (self.dims, centres["x"]), "yc": (self.dims, centres["y"])}
        data = counts[1:-1, 1:-1].astype(np.float64)
        data[self.no_data] = np.nan
        # An exact answer has no seed to carry (and a raster's tags no None).
        result = xarray.DataArray(data, coords=coords, dims=self.dims, name=name,
                                  attrs={} if seed is None else {"seed": seed})
        result.rio.write_transform(self.transform, inplace=True)
        if self.crs is not None:
            result.rio.write_crs(self.crs, inplace=True)
        result.rio.write_nodata(np.nan, encoded=False, inplace=True)
        return result

    def _map_points(self, starts: Any) -> Tuple[np.ndarray, np.ndarray, str, str]:
        """(given, at, system, reason): the points as given and in the
        raster's coordinate system, float64 n x 2; that system's name when
        they were brought into it, and why the first that could not be was
        not ("" when all were)."""
        geopandas = sys.modules.get("geopandas")
        if geopandas is not None and isinstance(starts, (geopandas.GeoDataFrame,
                                                         geopandas.GeoSeries)):
            return self._geometry_points(
                starts.geometry if isinstance(starts, geopandas.GeoDataFrame) else starts)
        array = np.asarray(starts)
        if array.size == 0 and array.ndim <= 2 and (array.ndim < 2 or array.shape[1] == 2):
            empty = np.empty((0, 2))
            return empty, empty, "", ""
        if array.ndim != 2 or array.shape[1] != 2 or array.dtype.kind not in "fiu":
            shape = " x ".join(str(size) for size in array.shape)
            what = (f"an array of {array.dtype}" if array.ndim == 2 and array.shape[1] == 2
                    else "a scalar" if array.ndim == 0 else f"an array of {shape}")
            raise ValueError("starts beside a raster must be map points in its coordinate "
                             "system: an n x 2 array of x and y, or a geopandas GeoDataFrame "
                             f"of points; not {what}")
        points = np.array(array, dtype=np.float64)
        return points, points, "", ""

    def _geometry_points(self, geometry: Any) -> Tuple[np.ndarray, np.ndarray, str, str]:
        kinds = np.asarray(geometry.geom_type, dtype=object)
        missing = np.asarray(geometry.isna() | geometry.is_empty, dtype=bool)
        bad = missing | (kinds != "Point")
        if bad.any():
            first = int(np.argmax(bad))
            label = f"starts point {first + 1}"
            if missing[first]:
                raise ValueError(f"{label} has no geometry")
            raise ValueError(f"{label} is a {str(kinds[first]).upper()}, not a point")
        given = np.column_stack([np.asarray(geometry.x, dtype=np.float64),
                                 np.asarray(geometry.y, dtype=np.float64)]).reshape(-1, 2)
        if geometry.crs is None:
            return given, given, "", ""
        pyproj = _need("pyproj", "starts in a coordinate system")
        if self.crs is None:
            raise ValueError(f"starts is in the coordinate system {crs_name(geometry.crs)}, "
                             "but the raster has none to bring its points into")
        target = pyproj.CRS.from_user_input(self.crs.to_wkt())
        if geometry.crs == target:
            return given, given, "", ""
        # As geopandas' to_crs brings points over, x being easting or
        # longitude whatever the systems' axes, but with PROJ's reason for a
        # point it cannot bring.
        transformer = pyproj.Transformer.from_crs(geometry.crs, target, always_xy=True)
        x, y = transformer.transform(given[:, 0], given[:, 1])
        at = np.column_stack([np.asarray(x, dtype=np.float64),
                              np.asarray(y, dtype=np.float64)]).reshape(-1, 2)
        failed = ~np.isfinite(at).all(axis=1)
        reason = ""
        if failed.any():
            first = int(np.argmax(failed))
            try:
                transformer.transform(given[first, 0], given[first, 1], errcheck=True)
            except pyproj.exceptions.ProjError as error:
                # "transform error: Invalid coordinate: (Internal Proj Error: ...)"
                reason = str(error).removeprefix("transform error: ").split(": (")[0]
        return given, at, crs_name(target), reason


def crs_name(crs: Any) -> str:
    """"WGS 84 (EPSG:4326)": a coordinate system named as random_move_gis
    names it, by its name and the authority code it carries."""
    pyproj = _need("pyproj", "a coordinate system's name")
    system = pyproj.CRS.from_user_input(crs if isinstance(crs, pyproj.CRS) else crs.to_wkt())
    name = system.name or "unnamed"
    code = system.to_json_dict().get("id")
    if code and "authority" in code and "code" in code:
        name += f" ({code['authority']}:{code['code']})"
    return name


def _band_values(values: Any, valid: Optional[np.ndarray], scale: float, offset: float,
                 transform: Any, name: str, band: int,
                 resistance: bool) -> Tuple[np.ndarray, np.ndarray]:
    """(framed fitness, NoData cells) of a band's values as stored."""
    stored = np.asarray(values)
    if stored.dtype.kind not in "fiub":
        _core.frame_raster(stored, None, (0, 1, 0, 0, 0, 1), name, band)  # refused for its kind
    if scale != 1 or offset != 0:
        cells = np.array(stored, dtype=np.float64) * scale + offset
    else:
        # float32 and integer bands are framed in their own type, read in
        # place by the walk; others become float64.
        cells = stored
    framed = _core.frame_raster(cells, valid, tuple(float(t) for t in transform.to_gdal()),
                                name, band, resistance)
    no_data = np.isnan(cells) if cells.dtype.kind == "f" else np.zeros(cells.shape, bool)
    if valid is not None:
        no_data |= ~valid
    return framed, no_data


def _from_data_array(array: Any, resistance: bool) -> RasterLandscape:
    rioxarray = _need("rioxarray", "an xarray.DataArray, taken as a raster with coordinates,")
    try:
        x_dim, y_dim = array.rio.x_dim, array.rio.y_dim
    except rioxarray.exceptions.MissingSpatialDimensionError:
        raise ValueError(f"fitness is an xarray.DataArray of dimensions {tuple(array.dims)}, "
                         "without the x and y of a raster (rioxarray's set_spatial_dims names "
                         "them); or pass its values, a plain array with the zero frame") from None
    others = [dim for dim in array.dims if dim not in (x_dim, y_dim)]
    for dim in others:
        if array.sizes[dim] != 1:
            if dim == "band":
                raise ValueError(f"fitness has {array.sizes[dim]} bands; one band is a "
                                 "landscape: pass fitness.sel(band=B)")
            raise ValueError(f"fitness has {array.sizes[dim]} values along {dim!r}; a "
                             f"landscape is one band of y and x: pass fitness.isel({dim}=K)")
    grid = array.squeeze(others).transpose(y_dim, x_dim)
    band = 1
    if "band" in grid.coords and grid.coords["band"].ndim == 0:
        number = grid.coords["band"].values[()]
        if isinstance(number, (int, np.integer)):
            band = int(number)
    stored = np.asarray(grid.values)
    nodata = grid.rio.nodata
    valid = None
    if nodata is not None and not np.isnan(nodata) and stored.dtype.kind in "fiub":
        valid = stored != nodata
    transform = grid.rio.transform()
    name = str(grid.encoding.get("source") or array.encoding.get("source") or "fitness")
    framed, no_data = _band_values(stored, valid, float(grid.attrs.get("scale_factor", 1)),
                                   float(grid.attrs.get("add_offset", 0)), transform, name, band,
                                   resistance)
    spatial = {y_dim, x_dim}
    coords = {key: coord for key, coord in grid.coords.items()
              if coord.ndim > 0 and set(coord.dims) <= spatial}
    return RasterLandscape(framed, no_data, transform, grid.rio.crs, name, coords,
                           (str(y_dim), str(x_dim)))


def _from_rasterio(dataset: Any, band: Optional[int], resistance: bool) -> RasterLandscape:
    if band is None:
        if dataset.count != 1:
            raise ValueError(f"fitness has {dataset.count} bands; one band is a landscape: "
                             "pass rasterio.band(dataset, B)")
        band = 1
    masked = dataset.read(band, masked=True)  # in the band's own type
    valid = ~np.ma.getmaskarray(masked)
    transform = dataset.transform
    framed, no_data = _band_values(np.ma.getdata(masked), valid,
                                   float(dataset.scales[band - 1]),
                                   float(dataset.offsets[band - 1]), transform,
                                   str(dataset.name), band, resistance)
    crs = dataset.crs if dataset.crs else None
    return RasterLandscape(framed, no_data, transform, crs, str(dataset.name), None, ("y", "x"))
