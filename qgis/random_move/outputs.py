"""Writing a raster output on the input's grid: under a hidden temporary
name in the output's folder, renamed only when complete, so that a failed
or cancelled run leaves nothing under the output's name."""
import itertools
import os

import numpy as np
from qgis.core import QgsProcessingException, QgsRasterFileWriter

_written = itertools.count()


def write_raster(path, values, dataset, metadata):
    """`values` (float64, the raster's rows x columns, NaN for NoData) as
    one band with `dataset`'s size, transform and coordinate system, NoData
    NaN and `metadata` in the band's dataset metadata. The format is the
    extension's (GeoTIFF for .tif, compressed and tiled)."""
    import rasterio
    folder, name = os.path.split(os.path.abspath(path))
    stem, extension = os.path.splitext(name)
    driver = QgsRasterFileWriter.driverForExtension(extension) or "GTiff"
    temporary = os.path.join(folder, f".{stem}.{os.getpid()}-{next(_written)}.tmp{extension}")
    options = {"compress": "deflate", "tiled": True} if driver == "GTiff" else {}
    try:
        with rasterio.open(temporary, "w", driver=driver, width=dataset.width,
                           height=dataset.height, count=1, dtype="float64", crs=dataset.crs,
                           transform=dataset.transform, nodata=np.nan, **options) as out:
            out.write(np.asarray(values, dtype=np.float64), 1)
            out.update_tags(**metadata)
        for side in ("", ".aux.xml"):
            if os.path.exists(temporary + side):
                os.replace(temporary + side, os.path.join(folder, name + side))
    except (rasterio.errors.RasterioError, OSError) as error:
        for side in ("", ".aux.xml"):
            if os.path.exists(temporary + side):
                os.remove(temporary + side)
        raise QgsProcessingException(f"write {path}: {error}") from None


def number_text(value):
    """A number as random_move_density's CSV writes it: a whole number in
    digits, a double in the shortest form that reads back to the same
    double (172, not 172.0)."""
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def write_csv(path, header, rows, types=None):
    """A CSV file of `header` and `rows` (numbers, in number_text's form),
    written under a hidden temporary name and renamed when complete; with
    `types`, a .csvt beside it naming each column's OGR type, so that QGIS
    opens the table with numbers, not strings."""
    folder, name = os.path.split(os.path.abspath(path))
    temporary = os.path.join(folder, f".{name}.{os.getpid()}-{next(_written)}.tmp")
    sides = [("", ",".join(header) + "\n" + "".join(
        ",".join(map(number_text, row)) + "\n" for row in rows))]
    if types is not None:
        sides.append(("t", ",".join(types) + "\n"))
    try:
        for side, text in sides:
            with open(temporary + side, "w", encoding="utf-8", newline="") as out:
                out.write(text)
        for side, _ in sides:
            os.replace(temporary + side, os.path.join(folder, name + side))
    except OSError as error:
        for side, _ in sides:
            if os.path.exists(temporary + side):
                os.remove(temporary + side)
        raise QgsProcessingException(f"write {path}: {error}") from None
