; The Super FX plot picture in 4 bitplanes (include/gsu_plot.inc).
PlotDepth = 4
.include "gsu_plot.inc"
