comment {
  Classic escape-time formulas, collected and tidied over the years.
  Every formula here runs with float=y.  p1 is the seed or the
  perturbation; where a formula takes a function it says so.
}

Mandel3 (XAXIS) {; the cubic Mandelbrot set
  z = pixel, c = pixel:
  z = z*z*z + c
  |z| <= 4
}

JuliaSine (ORIGIN) {
  ; the sine Julia set; try p1 = 1.0/0.1
  z = pixel:
  z = p1 * sin(z)
  |imag(z)| <= 50
}

Newton4 (XYAXIS) { ; Newton's method for z^4 - 1
  z = pixel, Root = 1:
  z3 = z*z*z
  z4 = z3*z
  z = (3*z4 + Root) / (4*z3)
  .004 <= |z4 - Root|
}

Phoenix (XAXIS) {
  z = pixel, y = 0:
  t = z
  z = sqr(z) + real(p1) + imag(p1)*y
  y = t
  |z| <= 4
}

2ndOrbit { ; two steps of the quadratic map per iteration
  z = pixel, c = p1:
  z = sqr(z) + c, z = sqr(z) + c
  |z| < 100
}

vask3Ring (ORIGIN) { ; use fn1 = sqr or cosxx
  z = pixel, k = p1:
  z = fn1(z*z) + k
  |z| <= 16
}

Spider(XAXIS) { z = c = pixel: z = sqr(z) + c, c = c/2 + z, |z| <= 4 }
