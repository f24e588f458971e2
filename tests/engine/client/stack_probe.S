// Calls a function through a pointer with 32-bit arguments pushed right to left, as a COM
// client does, and returns how far the stack pointer moved across the call: 0 when the callee
// popped exactly the arguments it was given (stdcall).
//
// int32_t __cdecl vorlan_call_measured(void* function, int32_t count, const uint32_t* args,
//                                      int32_t* result)
    .text
    .globl _vorlan_call_measured
    .def _vorlan_call_measured; .scl 2; .type 32; .endef
_vorlan_call_measured:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %ecx
    movl 16(%ebp), %esi
    movl %esp, %edi
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    call *8(%ebp)
    movl 20(%ebp), %ecx
    movl %eax, (%ecx)
    movl %esp, %eax
    subl %edi, %eax
    movl %edi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
