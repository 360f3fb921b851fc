"""What every algorithm reads: the fitness raster's band (as the Python
module's raster route takes it, through rasterio), the starts (a point
layer brought into the raster's coordinate system, or random starts drawn
by the module), moves, shift size, seed and threads; and the call of the
module with the Processing feedback as its progress and its stop hook."""
import secrets
import warnings

from qgis.core import (QgsCoordinateTransform, QgsCsException, QgsProcessing,
                       QgsProcessingException, QgsProcessingParameterBand,
                       QgsProcessingParameterEnum, QgsProcessingParameterFeatureSource,
                       QgsProcessingParameterNumber, QgsProcessingParameterRasterLayer,
                       QgsProcessingParameterString, QgsProviderRegistry, QgsWkbTypes)

from .module import engine

VALUES = ["fitness", "resistance"]
_SEED_TOP = (1 << 64) - 1


def add_study_parameters(algorithm, exact=False):
    """The parameters of a study, in the order the dialog shows them; an
    exact answer draws nothing but its random starts."""
    algorithm.addParameter(QgsProcessingParameterRasterLayer("RASTER", "Fitness raster"))
    algorithm.addParameter(QgsProcessingParameterBand(
        "BAND", "Band (a raster of one band needs none)", None, "RASTER", optional=True))
    algorithm.addParameter(QgsProcessingParameterEnum(
        "VALUES", "Its values are", ["fitness", "resistance (fitness = 1 / value)"],
        defaultValue=0))
    algorithm.addParameter(QgsProcessingParameterFeatureSource(
        "STARTS", "Start points (any coordinate system)", [QgsProcessing.TypeVectorPoint],
        optional=True))
    algorithm.addParameter(QgsProcessingParameterNumber(
        "RANDOM_STARTS", "Or this many random starts, on cells of positive fitness",
        QgsProcessingParameterNumber.Integer, 0, minValue=0))
    algorithm.addParameter(QgsProcessingParameterNumber(
        "MOVES", "Moves per point", QgsProcessingParameterNumber.Integer, 1000, minValue=0))
    algorithm.addParameter(QgsProcessingParameterNumber(
        "SHIFT_SIZE", "Shift size", QgsProcessingParameterNumber.Integer, 1000, minValue=1))
    algorithm.addParameter(QgsProcessingParameterString(
        "SEED", ("Seed of the random starts" if exact else "Seed")
        + " (empty: a new one, logged and kept in the output's metadata)", optional=True))
    algorithm.addParameter(QgsProcessingParameterNumber(
        "THREADS", "Threads (empty: every CPU)", QgsProcessingParameterNumber.Integer,
        None, optional=True, minValue=1))


class Study:
    """A study's inputs as the module takes them; a context manager, which
    closes the raster's file at its end."""

    def __init__(self, algorithm, parameters, context, feedback, exact=False):
        self.exact = exact  # the exact engine's answer: its seed is only the random starts'
        layer = algorithm.parameterAsRasterLayer(parameters, "RASTER", context)
        if layer is None:
            raise QgsProcessingException("the fitness raster cannot be loaded")
        self.layer = layer
        self.dataset = _open(layer)
        try:
            self._read(algorithm, parameters, context, feedback)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        """Closes the raster's file."""
        self.dataset.close()

    def _read(self, algorithm, parameters, context, feedback):
        self.band = self._band(algorithm.parameterAsInt(parameters, "BAND", context))
        self.values = VALUES[algorithm.parameterAsEnum(parameters, "VALUES", context)]
        self.moves = _whole(algorithm.parameterAsDouble(parameters, "MOVES", context))
        self.shift_size = _whole(algorithm.parameterAsDouble(parameters, "SHIFT_SIZE", context))
        threads = parameters.get("THREADS")
        self.threads = None if threads in (None, "") else \
            algorithm.parameterAsInt(parameters, "THREADS", context)
        self.seed = _seed(algorithm.parameterAsString(parameters, "SEED", context))
        self.fitness = self._raster()
        self.points = self._starts(algorithm, parameters, context, feedback)
        if not self.exact:
            feedback.pushInfo(f"seed {self.seed}: give Seed = {self.seed} to repeat this run")
        elif self.random:
            feedback.pushInfo(f"seed {self.seed} of the random starts: give Seed = {self.seed} "
                              "to draw them again")

    def metadata(self):
        """The study, as the output's metadata keeps it."""
        seed = {} if self.exact and not self.random else {"random_move_seed": str(self.seed)}
        return {**seed, "random_move_moves": str(self.moves),
                "random_move_shift_size": str(self.shift_size),
                "random_move_points": str(len(self.points)),
                "random_move_raster": self.dataset.name, "random_move_band": str(self.band),
                "random_move_values": self.values}

    def call(self, function, feedback, **arguments):
        """function(fitness, points, moves, shift_size, ...) of the module,
        with the feedback as its progress and its stop hook; its warnings go
        to the feedback, its errors are QgsProcessingExceptions with its
        texts."""
        total = len(self.points) * max(self.moves, 0)

        def progress(points_done, moves_done):
            if total:
                feedback.setProgress(100.0 * moves_done / total)

        def stop():
            if feedback.isCanceled():
                raise Cancelled()

        feedback.setProgressText(f"walking {len(self.points)} points of {self.moves} moves")
        return run(feedback, function, self.fitness, self.points, self.moves, self.shift_size,
                   seed=None if self.exact else self.seed, threads=self.threads, values=self.values, progress=progress,
                   stop=stop, **arguments)

    def _band(self, band):
        count = self.dataset.count
        if band == 0:
            if count != 1:
                raise QgsProcessingException(
                    f"{self.layer.name()} ({self.dataset.name}) has {count} bands: choose the "
                    "band that holds the values (Band)")
            return 1
        if not 1 <= band <= count:
            raise QgsProcessingException(
                f"{self.layer.name()} ({self.dataset.name}) has no band {band}: it has "
                f"{count}")
        return band

    def _raster(self):
        import rasterio
        return rasterio.band(self.dataset, self.band)

    def _starts(self, algorithm, parameters, context, feedback):
        import numpy as np
        count = _whole(algorithm.parameterAsDouble(parameters, "RANDOM_STARTS", context))
        source = None
        if parameters.get("STARTS") not in (None, ""):
            source = algorithm.parameterAsSource(parameters, "STARTS", context)
        self.random = source is None
        if (source is None) == (count == 0):
            raise QgsProcessingException(
                "give either Start points or a number of random starts, not "
                + ("both" if source is not None else "neither"))
        if source is None:
            drawn = run(feedback, engine().random_starts, self.fitness, count,
                        seed=self.seed, values=self.values)
            feedback.pushInfo(f"{count} start points drawn at random among the cells of "
                              "positive fitness")
            return np.asarray(drawn)
        return _layer_points(source, self.layer.crs(), context)


class Cancelled(Exception):
    """Raised by the stop hook when Cancel is pressed."""


def run(feedback, function, *arguments, **keywords):
    """A call of the module: its warnings to the feedback, its errors (and
    a cancel) as QgsProcessingExceptions."""
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            result = function(*arguments, **keywords)
    except Cancelled:
        raise QgsProcessingException("cancelled: the walk was stopped and nothing was "
                                     "written") from None
    except (ValueError, TypeError, OSError, MemoryError, ImportError) as error:
        raise QgsProcessingException(str(error)) from None
    # The module's own warnings (starts that cannot move, directions no slot
    # holds); those of the modules it imports are not the user's concern.
    module = engine()
    for warning in caught:
        if issubclass(warning.category, (module.StartWarning, RuntimeWarning)):
            warn(feedback, str(warning.message))
    return result


def warn(feedback, text):
    """A warning in the log, in its colour where QGIS has one (3.20+)."""
    if hasattr(feedback, "pushWarning"):
        feedback.pushWarning(text)
    else:
        feedback.reportError(text, False)


def _open(layer):
    """The layer's file, opened with rasterio as the module reads it."""
    import rasterio
    path = None
    if layer.providerType() == "gdal":
        path = QgsProviderRegistry.instance().decodeUri("gdal", layer.source()).get("path")
    if not path:
        raise QgsProcessingException(
            f"{layer.name()} is a {layer.providerType()} layer; random_move reads a raster "
            "file through GDAL: save it as a GeoTIFF first")
    try:
        return rasterio.open(path)
    except rasterio.errors.RasterioError as error:
        raise QgsProcessingException(f"open {path}: {error}") from None


def _layer_points(source, crs, context):
    """The layer's points, one a feature in feature order, as x and y in
    the raster's coordinate system."""
    import numpy as np
    transform = None
    if source.sourceCrs().isValid() and crs.isValid() and source.sourceCrs() != crs:
        transform = QgsCoordinateTransform(source.sourceCrs(), crs, context.transformContext())
    points = []
    for number, feature in enumerate(source.getFeatures(), 1):
        geometry = feature.geometry()
        if geometry.isNull() or geometry.isEmpty():
            raise QgsProcessingException(f"starts point {number} has no geometry")
        kind = QgsWkbTypes.displayString(geometry.wkbType())
        if QgsWkbTypes.geometryType(geometry.wkbType()) != QgsWkbTypes.PointGeometry:
            raise QgsProcessingException(f"starts point {number} is a {kind}, not a point")
        parts = geometry.asMultiPoint() if geometry.isMultipart() else [geometry.asPoint()]
        if len(parts) != 1:
            raise QgsProcessingException(
                f"starts point {number} is a {kind} of {len(parts)} points, not a point")
        point = parts[0]
        if transform is not None:
            try:
                point = transform.transform(point)
            except QgsCsException as error:
                raise QgsProcessingException(
                    f"starts point {number} at {point.x()!r}, {point.y()!r} cannot be brought "
                    f"into {crs.userFriendlyIdentifier()}: {error}") from None
        points.append((point.x(), point.y()))
    return np.array(points, dtype=np.float64).reshape(-1, 2)


def _whole(number):
    return int(round(number))


def _seed(text):
    text = (text or "").strip()
    if not text:
        return secrets.randbits(64)
    if not text.isdigit() or int(text) > _SEED_TOP:
        raise QgsProcessingException(f"Seed must be a whole number from 0 to 2^64 - 1, not "
                                     f"{text!r}")
    return int(text)
