"""How outputs open in QGIS: a visit density with a logarithmic
pseudocolour ramp, cells never visited clear. Processing calls a
post-processor on the main thread once the layer is loaded; it must outlive
the algorithm's run, so each is kept here until it has styled its layer."""
import math

from qgis.core import (QgsColorRampShader, QgsProcessingLayerPostProcessorInterface,
                       QgsRasterBandStats, QgsRasterShader, QgsSingleBandPseudoColorRenderer,
                       QgsStyle)
from qgis.PyQt.QtGui import QColor

_kept = []
_STEPS = 8


def log_ramp_items(maximum, ramp):
    """Colour ramp items for counts from 1 to `maximum`, spaced evenly on a
    logarithmic scale, with 0 clear."""
    items = [QgsColorRampShader.ColorRampItem(0, QColor(0, 0, 0, 0), "0")]
    top = max(maximum, 1.0)
    steps = _STEPS if top > 1 else 0
    for step in range(steps + 1):
        # The last stop is the most visits itself, not a power a rounding
        # error below it.
        value = top if step == steps else 10 ** (math.log10(top) * step / steps)
        items.append(QgsColorRampShader.ColorRampItem(value, ramp.color(step / max(steps, 1)),
                                                      f"{value:.3g}"))
    return items


class DensityStyle(QgsProcessingLayerPostProcessorInterface):
    def postProcessLayer(self, layer, context, feedback):  # noqa: N802 (QGIS's name)
        try:
            stats = layer.dataProvider().bandStatistics(1, QgsRasterBandStats.Max)
            ramp = QgsStyle.defaultStyle().colorRamp("Viridis")
            shader = QgsColorRampShader(0, stats.maximumValue)
            shader.setColorRampType(QgsColorRampShader.Interpolated)
            shader.setSourceColorRamp(ramp.clone())
            shader.setColorRampItemList(log_ramp_items(stats.maximumValue, ramp))
            raster_shader = QgsRasterShader()
            raster_shader.setRasterShaderFunction(shader)
            renderer = QgsSingleBandPseudoColorRenderer(layer.dataProvider(), 1, raster_shader)
            renderer.setClassificationMin(0)
            renderer.setClassificationMax(stats.maximumValue)
            layer.setRenderer(renderer)
            layer.triggerRepaint()
        finally:
            if self in _kept:
                _kept.remove(self)


def style_density(context, output):
    """Styles the density `output` when Processing loads it."""
    if context.willLoadLayerOnCompletion(output):
        style = DensityStyle()
        _kept.append(style)
        context.layerToLoadOnCompletionDetails(output).setPostProcessor(style)
