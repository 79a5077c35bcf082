# cmake -DROM=<file> -DBIOS=<file> -DOUTPUT=<game.toml> -P write_game_toml.cmake
# The per-game file beside the executable: the ROM and BIOS paths (relative to
# the file) and the ROM's SHA-1.
file(SHA1 ${ROM} digest)
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(RELATIVE_PATH rom_path ${dir} ${ROM})
file(RELATIVE_PATH bios_path ${dir} ${BIOS})
file(WRITE ${OUTPUT} "# Written by the build for the ROM it translated.\n[rom]\npath = \"${rom_path}\"\nsha1 = \"${digest}\"\n\n[bios]\npath = \"${bios_path}\"\n")
