Comment {
  Orbit traps and a few oddities.  Written with the formula parser of
  version 19; older versions stop at the IF blocks.
}

RingTrap (XAXIS) { ; stops when the orbit falls into a ring around 1
  z = pixel, c = pixel, r = real(p1):
  z = sqr(z) + c
  d = |z - 1|
  (|z| <= 4) && (d > r*r)
}

9Lives { z = pixel: z = sin(z) + p1, |z| <= 9 }
CrossTrap{z=pixel:z=sqr(z)+pixel,(abs(real(z))>p1)&&(abs(imag(z))>p1)}

vaskSquareSpiralFamily (ORIGIN) { ; long name: only 18 characters count
  z = pixel, a = p1:
  z = a * z * (1 - z) + fn1(z)
  |z| <= 64
}

Spider (YAXIS) { ; not the classic Spider: c spirals the other way
  z = c = pixel:
  z = sqr(z) + c
  c = c/2 - z
  |z| <= 4
}

$Fold (ORIGIN) {
  Z = Pixel:
  Z = Abs(Real(Z)) + Flip(Abs(Imag(Z)))
  Z = Sqr(Z) + P1
  |Z| <= 4 }
