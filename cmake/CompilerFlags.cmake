# Warnings for our own targets.
function(quillmere_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Libraries whose results are fixed to the last bit: no fast-math and no fused
# multiply-add contraction. (x86-64 computes in SSE2, without excess precision.)
function(quillmere_exact_math target)
    target_compile_options(${target} PRIVATE -fno-fast-math -ffp-contract=off)
endfunction()
