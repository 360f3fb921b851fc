library(testthat)
library(randommove)

test_check("randommove")
