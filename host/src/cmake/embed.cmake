# cdm_embed(SYMBOL INPUT OUTPUT): a generated .cpp holding INPUT's bytes as
# cdm::embedded::SYMBOL[] and SYMBOL_size.
set(CDM_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")
function(cdm_embed symbol input output)
  get_filename_component(dir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} -P "${CDM_EMBED_SCRIPT}"
    DEPENDS "${input}" "${CDM_EMBED_SCRIPT}"
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()
