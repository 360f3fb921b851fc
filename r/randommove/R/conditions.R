# A refusal of the arguments made in R, of the class the C++ refusals have
# (src/conditions.h): an error of class rm_bad_input whose message is the
# arguments pasted together, without the call.
.refuse <- function(...) {
  stop(structure(class = c("rm_bad_input", "error", "condition"),
                 list(message = paste0(...), call = NULL)))
}
