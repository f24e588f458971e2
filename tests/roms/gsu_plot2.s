; The Super FX plot picture in 2 bitplanes (include/gsu_plot.inc).
PlotDepth = 2
.include "gsu_plot.inc"
