; The Super FX plot picture in 8 bitplanes (include/gsu_plot.inc).
PlotDepth = 8
.include "gsu_plot.inc"
