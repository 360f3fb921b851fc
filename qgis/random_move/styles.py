"""How outputs open in QGIS: a visit density (or an exact answer) with a
logarithmic pseudocolour ramp, cells never visited clear. Processing calls a
post-processor on the main thread once the layer is loaded; it must outlive
the algorithm's run, so each is kept here until it has styled its layer."""
import math

from qgis.core import (QgsColorRampShader, QgsProcessingLayerPostProcessorInterface,
                       QgsRasterBandStats, QgsRasterShader, QgsSingleBandPseudoColorRenderer,
                       QgsStyle)
from qgis.PyQt.QtGui import QColor

_kept = []
_STEPS = 8


def log_ramp_items(bottom, top, ramp):
    """Colour ramp items for values from `bottom` to `top`, spaced evenly on
    a logarithmic scale, with 0 clear."""
    items = [QgsColorRampShader.ColorRampItem(0, QColor(0, 0, 0, 0), "0")]
    top = max(top, bottom)
    steps = _STEPS if top > bottom else 0
    for step in range(steps + 1):
        # The last stop is the top itself, not a power a rounding error
        # below it.
        value = top if step == steps else \
            bottom * 10 ** (math.log10(top / bottom) * step / steps)
        items.append(QgsColorRampShader.ColorRampItem(value, ramp.color(step / max(steps, 1)),
                                                      f"{value:.3g}"))
    return items


class DensityStyle(QgsProcessingLayerPostProcessorInterface):
    """Counts from 1 up; with `decades`, expectations (which go far below
    1) over that many powers of ten below the largest."""

    def __init__(self, decades=None):
        super().__init__()
        self.decades = decades

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802 (QGIS's name)
        try:
            stats = layer.dataProvider().bandStatistics(1, QgsRasterBandStats.Max)
            top = stats.maximumValue
            bottom = 1.0 if self.decades is None else top / 10 ** self.decades
            ramp = QgsStyle.defaultStyle().colorRamp("Viridis")
            shader = QgsColorRampShader(0, top)
            shader.setColorRampType(QgsColorRampShader.Interpolated)
            shader.setSourceColorRamp(ramp.clone())
            shader.setColorRampItemList(log_ramp_items(bottom, top, ramp) if top > 0 else
                                        log_ramp_items(1.0, 1.0, ramp))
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


def style_density(context, output, decades=None):
    """Styles the density `output` when Processing loads it (see
    DensityStyle for `decades`)."""
    if context.willLoadLayerOnCompletion(output):
        style = DensityStyle(decades)
        _kept.append(style)
        context.layerToLoadOnCompletionDetails(output).setPostProcessor(style)


class LinksStyle(QgsProcessingLayerPostProcessorInterface):
    """The links between patches as arrows from source to destination, the
    line's width by the share of the source's points that reached the
    destination (0.2 mm for none, 3 mm for all)."""

    def postProcessLayer(self, layer, context, feedback):  # noqa: N802 (QGIS's name)
        try:
            style_links_layer(layer)
        finally:
            if self in _kept:
                _kept.remove(self)


LINK_WIDTH = 'coalesce(0.2 + 2.8 * "share", 0.2)'


def style_links_layer(layer):
    """A single line symbol whose width (mm) is LINK_WIDTH of each
    feature's share, ending in an arrow head."""
    from qgis.core import (QgsArrowSymbolLayer, QgsLineSymbol, QgsProperty,
                           QgsSingleSymbolRenderer, QgsSymbolLayer)
    symbol = QgsLineSymbol()
    arrow = QgsArrowSymbolLayer()
    arrow.setIsCurved(False)
    arrow.setIsRepeated(False)
    arrow.setHeadType(QgsArrowSymbolLayer.HeadSingle)
    arrow.setDataDefinedProperty(QgsSymbolLayer.PropertyArrowWidth,
                                 QgsProperty.fromExpression(LINK_WIDTH))
    arrow.setDataDefinedProperty(QgsSymbolLayer.PropertyArrowStartWidth,
                                 QgsProperty.fromExpression(LINK_WIDTH))
    arrow.setDataDefinedProperty(QgsSymbolLayer.PropertyArrowHeadLength,
                                 QgsProperty.fromExpression(f"2 + 2 * {LINK_WIDTH}"))
    arrow.setDataDefinedProperty(QgsSymbolLayer.PropertyArrowHeadThickness,
                                 QgsProperty.fromExpression(f"1 + {LINK_WIDTH}"))
    sub = arrow.subSymbol()
    if sub is not None:
        sub.setColor(QColor(200, 30, 30, 180))
    symbol.changeSymbolLayer(0, arrow)
    layer.setRenderer(QgsSingleSymbolRenderer(symbol))
    layer.triggerRepaint()


def style_links(context, output):
    """Styles the links' layer `output` when Processing loads it."""
    if context.willLoadLayerOnCompletion(output):
        style = LinksStyle()
        _kept.append(style)
        context.layerToLoadOnCompletionDetails(output).setPostProcessor(style)
