! The LAPACK baseline of the eigen solver comparison: SSYEVX for the PAIRS
! largest eigenpairs of the stored matrix, REPEATS times.
!   eigen_lapack FILE ORDER PAIRS REPEATS
program eigen_lapack
  implicit none
  character(len=32) :: arg
  character(len=4096) :: path
  integer :: n, pairs, repeats, r, found, info, lwork
  real, allocatable :: input(:, :), a(:, :), w(:), z(:, :), work(:)
  integer, allocatable :: iwork(:), ifail(:)

  call get_command_argument(1, path)
  call get_command_argument(2, arg)
  read (arg, *) n
  call get_command_argument(3, arg)
  read (arg, *) pairs
  call get_command_argument(4, arg)
  read (arg, *) repeats
  lwork = 8 * n
  allocate (input(n, n), a(n, n), w(n), z(n, pairs), work(lwork), iwork(5 * n), ifail(n))
  open (10, file=trim(path), access='stream', form='unformatted', status='old', action='read')
  read (10) input
  close (10)
  do r = 1, repeats
    a = input
    call ssyevx('V', 'I', 'U', n, a, n, 0.0, 0.0, n - pairs + 1, n, 0.0, found, w, z, n, &
                work, lwork, iwork, ifail, info)
  end do
  print '(2F12.6,I4)', w(found), w(1), info
end program eigen_lapack
