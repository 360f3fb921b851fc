"""Patch connectivity: points walking over a fitness raster among patches,
with a chance of death on each cell, by the module's connectivity(); the
table of links between patches (random_move_density -connectivity's
columns), the lines between the patches' centres (random_move_gis export
-links) and the deaths (random_move_density -deaths)."""
from qgis.core import (QgsFeature, QgsFeatureSink, QgsField, QgsFields, QgsGeometry,
                       QgsLineString, QgsProcessing, QgsProcessingAlgorithm,
                       QgsProcessingException, QgsProcessingOutputString,
                       QgsProcessingParameterFeatureSink, QgsProcessingParameterField,
                       QgsProcessingParameterMapLayer, QgsProcessingParameterRasterDestination,
                       QgsProcessingParameterRasterLayer, QgsWkbTypes)
from qgis.PyQt.QtCore import QVariant

from . import help as texts
from .module import engine
from .outputs import write_csv, write_raster
from .patches import patch_centres, patch_ids, patch_layer, raster_on_grid
from .study import Study, add_study_parameters
from .styles import style_density, style_links

# The table's columns and their types, those of random_move_density's CSV
# (whole numbers as Integer64, the shares and the mean arrival as Real).
COLUMNS = [("source", QVariant.LongLong), ("destination", QVariant.LongLong),
           ("started", QVariant.LongLong), ("reached", QVariant.LongLong),
           ("share", QVariant.Double), ("share_low", QVariant.Double),
           ("share_high", QVariant.Double), ("arrival_mean", QVariant.Double),
           ("arrival_median", QVariant.LongLong), ("arrival_p10", QVariant.LongLong),
           ("arrival_p90", QVariant.LongLong)]


class PatchConnectivity(QgsProcessingAlgorithm):
    def name(self):
        return "patch_connectivity"

    def displayName(self):  # noqa: N802 (QGIS's name)
        return "Patch connectivity"

    def shortHelpString(self):  # noqa: N802 (QGIS's name)
        return texts.CONNECTIVITY

    def createInstance(self):  # noqa: N802 (QGIS's name)
        return type(self)()

    def initAlgorithm(self, config=None):  # noqa: N802 (QGIS's name)
        add_study_parameters(self)
        self.addParameter(QgsProcessingParameterMapLayer(
            "PATCHES", "Patches (a raster of ids on the raster's grid, or polygons)",
            types=[QgsProcessing.TypeRaster, QgsProcessing.TypeVectorPolygon]))
        self.addParameter(QgsProcessingParameterField(
            "PATCH_FIELD", "Patch id field (polygons: an integer field)", None, "PATCHES",
            QgsProcessingParameterField.Numeric, optional=True))
        self.addParameter(QgsProcessingParameterRasterLayer(
            "MORTALITY", "Chance of death on each cell (a raster on the raster's grid)",
            optional=True))
        self.addParameter(QgsProcessingParameterFeatureSink(
            "TABLE", "Connectivity table", QgsProcessing.TypeVector))
        self.addParameter(QgsProcessingParameterFeatureSink(
            "LINKS", "Links between the patches' centres", QgsProcessing.TypeVectorLine))
        self.addParameter(QgsProcessingParameterRasterDestination("DEATHS", "Deaths"))
        self.addOutput(QgsProcessingOutputString("SEED", "Seed"))
        self.addOutput(QgsProcessingOutputString("ALIVE", "Points alive after the last move"))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802 (QGIS's name)
        with Study(self, parameters, context, feedback) as study:
            opened = []
            try:
                return self._connect(study, parameters, context, feedback, opened)
            finally:
                for dataset in opened:
                    dataset.close()

    def _connect(self, study, parameters, context, feedback, opened):
        patches, file = patch_layer(self, parameters, context, feedback, study.dataset)
        if file is not None:
            opened.append(file)
        mortality = None
        if parameters.get("MORTALITY") not in (None, ""):
            layer = self.parameterAsRasterLayer(parameters, "MORTALITY", context)
            if layer is None:
                raise QgsProcessingException("the mortality raster cannot be loaded")
            mortality, file = raster_on_grid(layer, study.dataset, "the mortality raster")
            opened.append(file)
        made = study.call(engine().connectivity, feedback, patches=patches, mortality=mortality)
        if feedback.isCanceled():
            raise QgsProcessingException("cancelled: the walk was stopped and nothing was "
                                         "written")
        feedback.pushInfo(f"{made.alive} of {len(study.points)} points alive after the last "
                          "move")
        deaths = self.parameterAsOutputLayer(parameters, "DEATHS", context)
        fields = QgsFields()
        for name, kind in COLUMNS:
            fields.append(QgsField(name, kind))
        table_id = self.parameterAsOutputLayer(parameters, "TABLE", context)
        # A CSV file is written as random_move_density writes its table (each
        # double in full); any other table through Processing's sink.
        as_csv = table_id.lower().endswith(".csv") and ":" not in table_id.split("/")[0]
        table = None
        if not as_csv:
            table, table_id = self.parameterAsSink(parameters, "TABLE", context, fields)
        links, links_id = self.parameterAsSink(parameters, "LINKS", context, fields,
                                               QgsWkbTypes.LineString, study.layer.crs())
        if (table is None and not as_csv) or links is None:
            raise QgsProcessingException("the connectivity table's or the links' layer cannot "
                                         "be created")
        centres = patch_centres(patch_ids(patches), study.dataset.transform)
        for row in made.links:
            values = [int(row[name]) if kind == QVariant.LongLong else float(row[name])
                      for name, kind in COLUMNS]
            if table is not None:
                feature = QgsFeature(fields)
                feature.setAttributes(values)
                table.addFeature(feature, QgsFeatureSink.FastInsert)
            line = QgsFeature(fields)
            line.setAttributes(values)
            # Points that started outside every patch (source 0) have no
            # centre to start from: their row has no line.
            if values[0] != 0:
                (x0, y0), (x1, y1) = centres[values[0]], centres[values[1]]
                line.setGeometry(QgsGeometry(QgsLineString([x0, x1], [y0, y1])))
            links.addFeature(line, QgsFeatureSink.FastInsert)
        if as_csv:
            write_csv(table_id, [name for name, _ in COLUMNS],
                      [[int(row[name]) if kind == QVariant.LongLong else float(row[name])
                        for name, kind in COLUMNS] for row in made.links],
                      ["Integer64" if kind == QVariant.LongLong else "Real"
                       for _, kind in COLUMNS])
            _load_on_completion(parameters.get("TABLE"), table_id, context)
        write_raster(deaths, made.deaths.values, study.dataset,
                     dict(study.metadata(), random_move_output="deaths"))
        style_density(context, deaths)
        style_links(context, links_id)
        return {"TABLE": table_id, "LINKS": links_id, "DEATHS": deaths,
                "SEED": str(study.seed), "ALIVE": str(made.alive)}


def _load_on_completion(value, path, context):
    """Has Processing open the CSV table written by hand, as it opens a
    sink's layer, when its output definition asks for it."""
    from qgis.core import (QgsProcessingContext, QgsProcessingOutputLayerDefinition,
                           QgsProcessingUtils)
    if isinstance(value, QgsProcessingOutputLayerDefinition) and value.destinationProject:
        context.addLayerToLoadOnCompletion(path, QgsProcessingContext.LayerDetails(
            value.destinationName or "Connectivity table", value.destinationProject, "TABLE",
            QgsProcessingUtils.LayerHint.Vector))
