# Visit density of a landscape raster, from R: the shipped GeoTIFF, its start
# sites as a point layer in longitude and latitude (brought into the
# raster's UTM zone and placed in their cells by the package), rm_density on
# every CPU, the visits written as a GeoTIFF on the raster's grid, and
# fitness and visits drawn side by side.
#
#   Rscript examples/density_on_map.R RASTER SITES MOVES SEED VISITS.tif FIGURE.png
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 6) {
  stop("usage: Rscript examples/density_on_map.R RASTER SITES MOVES SEED VISITS.tif FIGURE.png")
}
library(randommove)
suppressPackageStartupMessages(library(terra))

land <- rast(args[1])
sites <- vect(args[2])
visits <- rm_density(land, sites, moves = as.numeric(args[3]), shift_size = 1000, seed = args[4])

# Each file under a temporary name first, renamed when complete.
publish <- function(path, write) {
  partial <- file.path(dirname(path), paste0(".", basename(path), ".partial.", tools::file_ext(path)))
  on.exit(unlink(partial))
  write(partial)
  if (!file.rename(partial, path)) stop("cannot rename ", partial, " to ", path)
}
publish(args[5], function(path) writeRaster(visits, path, overwrite = TRUE))
publish(args[6], function(path) {
  png(path, width = 1000, height = 420, res = 110)
  par(mfrow = c(1, 2))
  plot(land, main = "fitness")
  points(project(sites, crs(land)), pch = 19)
  plot(log10(visits + 1), main = "visits (log10 of 1 + count)")
  dev.off()
})
cat(sprintf("%s: %d x %d cells, %.0f visits, seed %s\n", args[5], nrow(visits), ncol(visits),
            global(visits, "sum", na.rm = TRUE)[[1]], attr(visits, "seed")))
