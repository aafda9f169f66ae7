;; A component that calls the host: `run` passes its name to the host's `greet` and answers what
;; the host answered; `bad-pointer` and `bad-discriminant` answer results that do not lift.
(component
  (import "quillmoor:test/host@1.0.0" (instance $host
    (export "greet" (func (param "name" string) (result string)))))
  (alias export $host "greet" (func $greet))

  (core module $libc
    (memory (export "memory") 1)
    (global $top (mut i32) (i32.const 1024))
    ;; A bump allocator: old pointer and size are ignored, every answer is fresh memory.
    (func (export "realloc") (param i32 i32 i32 i32) (result i32)
      (local $p i32)
      (local.set $p (i32.and (i32.add (global.get $top) (i32.sub (local.get 2) (i32.const 1)))
                             (i32.sub (i32.const 0) (local.get 2))))
      (global.set $top (i32.add (local.get $p) (local.get 3)))
      (local.get $p))
    ;; An option<u8> whose discriminant is 7.
    (data (i32.const 32) "\07\00"))
  (core instance $libc (instantiate $libc))
  (alias core export $libc "memory" (core memory $mem))
  (alias core export $libc "realloc" (core func $realloc))
  (core func $greet_lowered (canon lower (func $greet) (memory $mem) (realloc $realloc)))
  (core instance $imports (export "greet" (func $greet_lowered)))

  (core module $main
    (import "host" "greet" (func $greet (param i32 i32 i32)))
    (func (export "run") (param i32 i32) (result i32)
      (call $greet (local.get 0) (local.get 1) (i32.const 16))
      (i32.const 16))
    (func (export "bad-pointer") (result i32) (i32.const 0xFFFFFFF0))
    (func (export "bad-discriminant") (result i32) (i32.const 32)))
  (core instance $main (instantiate $main (with "host" (instance $imports))))

  (func $run (param "name" string) (result string)
    (canon lift (core func $main "run") (memory $mem) (realloc $realloc)))
  (func $bad_pointer (result string) (canon lift (core func $main "bad-pointer") (memory $mem)))
  (func $bad_discriminant (result (option u8)) (canon lift (core func $main "bad-discriminant") (memory $mem)))
  (export "run" (func $run))
  (export "bad-pointer" (func $bad_pointer))
  (export "bad-discriminant" (func $bad_discriminant)))
