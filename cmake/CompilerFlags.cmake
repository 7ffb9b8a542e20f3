# Warnings for our own targets.
function(quillmere_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Libraries whose results are fixed to the last bit: no fast-math, no fused
# multiply-add contraction, no x87 excess precision.
function(quillmere_exact_math target)
    target_compile_options(${target} PRIVATE -fno-fast-math -ffp-contract=off -fexcess-precision=standard)
endfunction()
