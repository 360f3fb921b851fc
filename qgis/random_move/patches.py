"""The layers of a connectivity study beside its fitness raster: the patch
ids (a raster of ids on the raster's grid, or polygons burned onto it with
an integer field, as random_move_gis import -patches -patch_field burns
them: a cell whose centre lies inside a polygon takes its id, a later
feature over an earlier one), the chances of death, and the patches'
centres, as random_move_gis export -links places them."""
import json
import os

import numpy as np
from qgis.core import (QgsCoordinateTransform, QgsMapLayerType, QgsProcessingException,
                       QgsWkbTypes)
from qgis.PyQt.QtCore import QVariant

from .study import _open

_ID_TOP = 2147483647
_WHOLE = (QVariant.Int, QVariant.LongLong, QVariant.UInt, QVariant.ULongLong)


def _file_name(layer):
    return os.path.basename(layer.source().split("|")[0])


def raster_on_grid(layer, dataset, what):
    """A raster layer on the fitness raster's grid (the same size,
    geotransform and coordinate system) as the module takes it: its first
    band, opened with rasterio (NoData read as 0). Returns (band, file)."""
    import rasterio
    opened = _open(layer)
    if (opened.width, opened.height) != (dataset.width, dataset.height) or \
            opened.transform != dataset.transform or opened.crs != dataset.crs:
        name = opened.name
        opened.close()
        raise QgsProcessingException(
            f"{what} {name} is not on the grid of {dataset.name}: it needs its size "
            f"({dataset.height} rows by {dataset.width} columns), geotransform and "
            "coordinate system (gdalwarp -tr and -te, or random_move_gis import -patches, "
            "bring it there)")
    return rasterio.band(opened, 1), opened


def burned_patches(layer, field_name, dataset, context, feedback):
    """The polygons of `layer` burned onto the raster's grid with the ids of
    their integer field `field_name`: an int32 array of the raster's shape,
    0 outside every polygon."""
    from rasterio import features
    name = _file_name(layer)
    if not field_name:
        raise QgsProcessingException(
            f"{name} is a vector layer, not a raster: its polygons need Patch id field, the "
            "integer field that holds each polygon's patch id")
    index = layer.fields().lookupField(field_name)
    if index < 0:
        raise QgsProcessingException(f"{name} has no field \"{field_name}\"")
    field = layer.fields().at(index)
    if field.type() not in _WHOLE:
        raise QgsProcessingException(
            f"{name} field \"{field_name}\" is of type {field.typeName()}: patch ids come "
            "from a field of whole numbers (Integer or Integer64)")
    transform = None
    crs = layer.crs()
    target = _raster_crs(dataset)
    if crs.isValid() and target.isValid() and crs != target:
        transform = QgsCoordinateTransform(crs, target, context.transformContext())
    shapes = []
    for number, feature in enumerate(layer.getFeatures(), 1):
        value = feature.attribute(index)
        if value is None or (hasattr(value, "isNull") and value.isNull()):
            raise QgsProcessingException(
                f"{name} feature {number}: field \"{field_name}\" is empty: every polygon "
                "needs its patch id")
        value = int(value)
        if not 0 <= value <= _ID_TOP:
            raise QgsProcessingException(
                f"{name} feature {number}: {value} is not a patch id: ids are 0 (no patch) "
                f"or whole numbers from 1 to {_ID_TOP}")
        geometry = feature.geometry()
        if geometry.isNull() or geometry.isEmpty():
            continue
        if QgsWkbTypes.geometryType(geometry.wkbType()) != QgsWkbTypes.PolygonGeometry:
            raise QgsProcessingException(
                f"{name} feature {number} is a {QgsWkbTypes.displayString(geometry.wkbType())}"
                ", not a polygon")
        if transform is not None:
            geometry.transform(transform)
        shapes.append((json.loads(geometry.asJson(17)), value))
    feedback.pushInfo(f"{len(shapes)} polygons of {name} burned onto the grid by field "
                      f"{field_name}, where a cell's centre lies inside")
    if not shapes:
        return np.zeros((dataset.height, dataset.width), dtype=np.int32)
    return features.rasterize(shapes, out_shape=(dataset.height, dataset.width),
                              transform=dataset.transform, fill=0, all_touched=False,
                              dtype="int32")


def _raster_crs(dataset):
    from qgis.core import QgsCoordinateReferenceSystem
    return QgsCoordinateReferenceSystem.fromWkt(dataset.crs.to_wkt()) if dataset.crs else \
        QgsCoordinateReferenceSystem()


def patch_layer(algorithm, parameters, context, feedback, dataset):
    """The patch ids beside the raster: a rasterio band on its grid, or the
    burned polygons as an array; and the file to close (or None)."""
    layer = algorithm.parameterAsLayer(parameters, "PATCHES", context)
    if layer is None:
        raise QgsProcessingException("the patch layer cannot be loaded")
    if layer.type() == QgsMapLayerType.RasterLayer:
        return raster_on_grid(layer, dataset, "the patch raster")
    field = algorithm.parameterAsString(parameters, "PATCH_FIELD", context)
    return burned_patches(layer, field, dataset, context, feedback), None


def patch_ids(patches):
    """The patch ids as an array of the raster's shape (a band read whole)."""
    if isinstance(patches, np.ndarray):
        return patches
    return patches.ds.read(patches.bidx, masked=True).filled(0)


def patch_centres(ids, transform):
    """Each patch's centre on the map: the centroid of its cells' centres,
    {id: (x, y)}, computed as random_move_gis export -links computes it."""
    present = ids != 0
    rows, columns = np.nonzero(present)
    values = ids[present].astype(np.int64)
    centres = {}
    order = np.argsort(values, kind="stable")
    values, rows, columns = values[order], rows[order], columns[order]
    edges = np.flatnonzero(np.diff(values)) + 1
    for start, end in zip(np.r_[0, edges], np.r_[edges, len(values)]):
        cells = int(end - start)
        row = int(rows[start:end].sum()) / cells + 0.5
        column = int(columns[start:end].sum()) / cells + 0.5
        t = transform
        centres[int(values[start])] = (t.c + column * t.a + row * t.b,
                                       t.f + column * t.d + row * t.e)
    return centres
