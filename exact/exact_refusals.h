// What the exact answer refuses that a sampled one takes, in the words every
// door gives for it: random_move_density -exact with -seed, Python's
// density(exact=True) and R's rm_density(exact = TRUE) with a seed.
#ifndef RANDOM_MOVE_EXACT_EXACT_REFUSALS_H_
#define RANDOM_MOVE_EXACT_EXACT_REFUSALS_H_

// A seed given for an exact answer: the propagation draws nothing, so a
// seed there is a mistake to say, not an option to ignore.
inline constexpr char kExactSeedRefusal[] =
    "flag -seed does not go with -exact: the exact answer draws nothing to seed";

#endif  // RANDOM_MOVE_EXACT_EXACT_REFUSALS_H_
