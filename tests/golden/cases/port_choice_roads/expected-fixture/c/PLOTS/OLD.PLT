An old plot.
