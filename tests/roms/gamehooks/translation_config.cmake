# The test program's translation configuration: the seeds of its linked
# image, then its own tables.
#   cmake -DREADELF=... -DELF=... -DSEEDS=<translation_seeds.cmake> -DEXTRA=<toml>
#         -DOUT=<toml> -P translation_config.cmake
include(${SEEDS})
file(READ ${EXTRA} extra)
file(APPEND ${OUT} "\n${extra}")
